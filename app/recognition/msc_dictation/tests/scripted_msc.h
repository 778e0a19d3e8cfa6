#pragma once
// The msc calls as a script: each audio write and each result fetch takes the next reply
// from its queue (a default one when the queue is empty), and every call is written down as
// one line: "login <params>", "begin <params>", "write <bytes> <audio status>",
// "fetch", "end <hint>". The session id is "session-<n>".
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/recognition/msc_dictation/msc_calls.h"

namespace parlomo::testing {

struct WriteReply {
    int rc = MSC_SUCCESS;
    int endpoint_status = MSC_EP_IN_SPEECH;
    int recog_status = MSC_REC_STATUS_INCOMPLETE;
};

struct FetchReply {
    std::optional<std::string> text;  // none: a null result
    int recog_status = MSC_REC_STATUS_COMPLETE;
    int error = MSC_SUCCESS;
};

class ScriptedMsc : public MscCalls {
public:
    int login_result = MSC_SUCCESS;
    int begin_error = MSC_SUCCESS;

    // Replies for the audio writes with data, then the one for the last (empty) write.
    void QueueWrite(WriteReply reply);
    void SetLastWrite(WriteReply reply);
    void QueueFetch(FetchReply reply);

    int Login(const char* user, const char* password, const char* params) override;
    const char* SessionBegin(const char* grammar_list, const char* params, int* error_code) override;
    int AudioWrite(const char* session_id, const void* data, unsigned int length, int audio_status,
                   int* endpoint_status, int* recog_status) override;
    const char* GetResult(const char* session_id, int* recog_status, int wait_time, int* error_code) override;
    int SessionEnd(const char* session_id, const char* hints) override;

    std::vector<std::string> calls();
    // Waits up to 30 s until `call` was made.
    bool WaitFor(const std::string& call);
    // Calls naming a session that is not the open one (writes or fetches after its end).
    int stray_calls();

private:
    void Add(std::string call);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::deque<WriteReply> writes_;
    WriteReply last_write_{MSC_SUCCESS, MSC_EP_AFTER_SPEECH, MSC_REC_STATUS_SUCCESS};
    std::deque<FetchReply> fetches_;
    std::string result_;  // the text of the last fetch, valid until the next call
    std::string session_;
    int sessions_ = 0;
    int stray_ = 0;
};

}  // namespace parlomo::testing
