#pragma once
// One kwo_asr session of the recorder: every recorded block goes to kwo_asr_recog as it
// comes, the end of speech the core reports turns into the final recognition, and the
// results reach the caller's callbacks.
//
// Threads: the engine serializes every use of this object under its own lock.
#include <chrono>
#include <cstdint>
#include <string>

#include "sdk/recorder/asr_api.h"
#include "sdk/recorder/recorder_callback.h"

namespace kwo {

class _tarvo_kwo_asr {
public:
    using Clock = std::chrono::steady_clock;

    // What the caller of RealTimeRecog has to do next.
    enum class RealTimeOutcome {
        kGoOn,           // keep feeding
        kStopAndRecog,   // end of speech in a single session: stop, then the final recognition
    };

    _tarvo_kwo_asr(const AsrApi& api, _tarvo_recorder_callback& callbacks)
        : api_(api), callbacks_(callbacks) {}
    _tarvo_kwo_asr(const _tarvo_kwo_asr&) = delete;
    _tarvo_kwo_asr& operator=(const _tarvo_kwo_asr&) = delete;

    int Init(const char* config) { return api_.init(config); }
    // Opens a session for a start text (a cloud part may follow "#"), closing one still
    // open. KWO_ERR_CONFIG_INVALID (3) when a part does not parse.
    int SessionStart(const std::string& config);
    int SessionStop();
    // Stops the session if one is open, then releases the core.
    int Close();

    // Feeds one block; `taken` is when it left the queue.
    RealTimeOutcome RealTimeRecog(const char* data, uint32_t length, Clock::time_point taken);
    // The final recognition: the result goes to the recognition finished callback.
    int Recog();
    void ConfirmResult();
    int TaskCancel();

    void SetGrammarData(const char* grammar) { grammar_ = grammar ? grammar : ""; }
    void SetConfirmText(const std::string& text) { confirm_text_ = text; }
    bool continuous() const { return continuous_; }
    int session_id() const { return session_id_; }
    // Milliseconds between blocks leaving the queue and their recognition calls, summed
    // since the last end of speech.
    long elapsed_ms() const { return elapsed_ms_; }

private:
    const char* Grammar() const { return grammar_.empty() ? nullptr : grammar_.c_str(); }

    const AsrApi& api_;
    _tarvo_recorder_callback& callbacks_;
    bool continuous_ = false;
    int session_id_ = -1;
    std::string recog_config_;
    std::string grammar_;
    std::string confirm_text_;
    AsrRecogResult result_{nullptr, 0};
    long elapsed_ms_ = 0;
};

}  // namespace kwo
