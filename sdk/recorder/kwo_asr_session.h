#pragma once
// One kwo_asr session of the recorder: every recorded block goes to kwo_asr_recog as it
// comes, the end of speech the core reports turns into the final recognition, and the
// results are handed back as reports for the caller's callbacks.
//
// Threads: the engine serializes every use of this object under its own lock, and raises
// the reports only after letting go of it.
#include <chrono>
#include <cstdint>
#include <string>

#include "sdk/recorder/asr_api.h"
#include "sdk/recorder/session_reports.h"

namespace kwo {

class _tarvo_kwo_asr {
public:
    using Clock = std::chrono::steady_clock;

    // What the caller of RealTimeRecog has to do next.
    enum class RealTimeOutcome {
        kGoOn,           // keep feeding
        kStopAndRecog,   // end of speech in a single session: stop, then the final recognition
    };

    explicit _tarvo_kwo_asr(const AsrApi& api) : api_(api) {}
    ~_tarvo_kwo_asr();
    _tarvo_kwo_asr(const _tarvo_kwo_asr&) = delete;
    _tarvo_kwo_asr& operator=(const _tarvo_kwo_asr&) = delete;

    int Init(const char* config) { return api_.init(config); }
    // Opens a session for a start text (a cloud part may follow "#"), closing one still
    // open. KWO_ERR_CONFIG_INVALID (3) when a part does not parse.
    int SessionStart(const std::string& config);
    int SessionStop();
    // Stops the session if one is open, then releases the core.
    int Close();

    // Feeds one block; `taken` is when it left the queue. Once the core reported the end of
    // the utterance of a single session, later blocks are not fed: the utterance has ended,
    // and its one final recognition follows.
    RealTimeOutcome RealTimeRecog(const char* data, uint32_t length, Clock::time_point taken,
                                  SessionReports* reports);
    // The final recognition: its result for the recognition finished callback, or its error.
    int Recog(SessionReports* reports);
    void ConfirmResult(const std::string& text, SessionReports* reports);
    int TaskCancel();

    void SetGrammarData(const char* grammar) { grammar_ = grammar ? grammar : ""; }
    bool continuous() const { return continuous_; }
    int session_id() const { return session_id_; }
    // Milliseconds between blocks leaving the queue and their recognition calls, summed
    // since the last end of speech.
    long elapsed_ms() const { return elapsed_ms_; }

private:
    const char* Grammar() const { return grammar_.empty() ? nullptr : grammar_.c_str(); }

    const AsrApi& api_;
    bool continuous_ = false;
    // The core reported the end of speech in a single session; cleared by the next start.
    bool utterance_ended_ = false;
    int session_id_ = -1;
    std::string recog_config_;
    std::string grammar_;
    AsrRecogResult result_{nullptr, 0};
    long elapsed_ms_ = 0;
};

}  // namespace kwo
