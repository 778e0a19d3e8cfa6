#pragma once
// The /recognise request: checks who asks, what the task configuration asks for and the
// audio, recognizes it (free talk, against a grammar or as a dialog turn; one-shot, or as a
// piece of a real-time utterance) and builds the XML reply. Free of HTTP, so that every
// refusal can be tested as a table.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/cloud_service/capability.h"
#include "outside/cloud_service/issued_tokens.h"
#include "outside/cloud_service/realtime_utterances.h"
#include "outside/cloud_service/request_auth.h"
#include "outside/cloud_service/res_codes.h"
#include "outside/cloud_service/task_config.h"
#include "outside/speech_recognizer/recognizer_registry.h"
#include "sdk/cloud_recog/codec/codec_instance.h"

namespace cloud {

// Views into the caller's strings, which must live until Answer returns.
struct RecogniseRequest {
    std::string_view app_key;       // x-app-key
    std::string_view request_date;  // x-request-date
    std::string_view session_key;   // x-session-key
    std::string_view task_config;   // x-task-config
    std::string_view body;
};

struct RecogniseReply {
    std::string xml;
    std::string log_line;  // what happened, without the words heard
};

class RecogniseEndpoint {
public:
    // `recognizers` is keyed by the language names of capability.h and must outlive this;
    // so is `partial_recognizers`, the decoders of partial real-time results (null: none).
    RecogniseEndpoint(Accounts accounts, speech::RecognizerRegistry* recognizers,
                      speech::RecognizerRegistry* partial_recognizers = nullptr, RealtimeLimits limits = {});

    // Safe from several threads at once; recognitions of one model run one at a time. `now`
    // checks the request date; real-time utterances expire by the steady clock.
    RecogniseReply Answer(const RecogniseRequest& request, std::chrono::system_clock::time_point now);

    const RealtimeUtterances& realtime() const { return realtime_; }

    // The tokens of this endpoint's successful replies, for /ConfirmResult.
    const IssuedTokens* issued_tokens() const { return &tokens_; }

private:
    std::string NextToken();
    // `app_key`: the account that signed the piece, whose utterances it belongs to.
    RecogniseReply AnswerPiece(const std::string& what, std::string_view app_key, const std::string& realtime,
                               const Capability& capability,
                               const TaskConfig& config, std::string_view body, speech::Recognizer* recognizer);

    const Accounts accounts_;
    speech::RecognizerRegistry* recognizers_;
    speech::RecognizerRegistry* partial_recognizers_;
    kwo::CodecInstance codecs_;  // the codec libraries, each loaded once
    const std::string token_prefix_;
    std::atomic<uint64_t> replies_{0};
    RealtimeUtterances realtime_;
    IssuedTokens tokens_;
};

}  // namespace cloud
