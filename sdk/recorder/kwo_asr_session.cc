/*
 * Drives one kwo_asr session through the AsrApi table. SessionStart rewrites the start text and
 * opens the session. RealTimeRecog feeds each block and turns the core's end of speech into one of
 * two things: in a continuous session, a final recognition made right there; in a single session,
 * a request that the caller stop and then call Recog. ConfirmResult and TaskCancel act on the open
 * session. Every recognition call writes into the one result_ record, which is freed before each
 * recog call. session_id_ is -1 while no session is open.
 */
#include "sdk/recorder/kwo_asr_session.h"

#include "sdk/common/config_map.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/recorder/recorder_config.h"
#include "sdk/recorder/recorder_log.h"

namespace kwo {

namespace {
constexpr const char* kSessionStart = "_tarvo_kwo_asr::SessionStart";
constexpr const char* kSessionStop = "_tarvo_kwo_asr::SessionStop";
constexpr const char* kConfirmResult = "_tarvo_kwo_asr::ConfirmResult";
constexpr const char* kRealTimeRecog = "_tarvo_kwo_asr::RealTimeRecog";
constexpr const char* kRecog = "_tarvo_kwo_asr::Recog";
constexpr const char* kTaskCancel = "_tarvo_kwo_asr::TaskCancel";

// Real-time codes the recorder reports as engine errors: the cloud's connection, time-out,
// transfer and refusal, and a grammar that does not compile.
bool IsEngineError(int code) {
    return code == KWO_ERR_CONNECT || code == KWO_ERR_TIMEOUT || code == KWO_ERR_TRANSFER ||
           code == KWO_ERR_SERVICE_REFUSED || code == KWO_ERR_GRAMMAR_INVALID;
}
}  // namespace

_tarvo_kwo_asr::~_tarvo_kwo_asr() { api_.free_recog_result(&result_); }

int _tarvo_kwo_asr::SessionStart(const std::string& config) {
    ScopedEnterLeave trace(kTagRecorder, kSessionStart);
    // The open session is stopped first, but the start goes ahead whatever that stop returns.
    if (session_id_ != -1) SessionStop();
    RecorderConfigParts parts = SplitRecorderConfig(config);
    ConfigMap main;
    ConfigMap cloud;
    // A part that does not parse refuses the text before continuous_, the timing or the flag
    // change. By then any earlier session has already been stopped.
    if (!ParseConfig(parts.main.c_str(), &main) ||
        (parts.cloud && !ParseConfig(parts.cloud->c_str(), &cloud))) {
        return KWO_ERR_CONFIG_INVALID;
    }
    // The main part gives the default and a cloud part's own value overrides it. For example,
    // "continuous=yes#continuous=no" gives false, while "continuous=yes#a=1" gives true.
    continuous_ = main.count("continuous") && main["continuous"] == "yes";
    if (parts.cloud && cloud.count("continuous")) continuous_ = cloud["continuous"] == "yes";
    // The setting has already been read, so it is removed from both parts and never reaches
    // session_start.
    TakeContinuous(&main);
    TakeContinuous(&cloud);
    std::string text = RebuildConfig(main);
    // "#" is added back only when the text had one, so a single-part text stays single.
    if (parts.cloud) text += "#" + RebuildConfig(cloud);
    // Reset per session, so the timing and the end-of-utterance flag of a previous session never
    // carry over.
    elapsed_ms_ = 0;
    utterance_ended_ = false;
    return api_.session_start(text.c_str(), &session_id_);
}

int _tarvo_kwo_asr::SessionStop() {
    ScopedEnterLeave trace(kTagRecorder, kSessionStop);
    int rc = api_.session_stop(session_id_);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_session_stop failed, session id:%d, error: %d",
                kTagRecorder, kSessionStop, session_id_, rc);
        return rc;
    }
    // The id is cleared only on success: after a failed stop it stays set, and Close or the next
    // start tries again.
    session_id_ = -1;
    return 0;
}

int _tarvo_kwo_asr::Close() {
    if (session_id_ != -1) SessionStop();
    // The core is released even when the stop failed. The stop's code is only logged, and Close
    // returns the release's code.
    return api_.release();
}

_tarvo_kwo_asr::RealTimeOutcome _tarvo_kwo_asr::RealTimeRecog(const char* data, uint32_t length,
                                                              Clock::time_point taken,
                                                              SessionReports* reports) {
    ScopedEnterLeave trace(kTagRecorder, kRealTimeRecog);
    if (utterance_ended_) {
        // Audio after the end is not part of the utterance: fed to the engine it would start
        // another one (a second end of speech, or a cloud engine cancelling the finished one).
        return RealTimeOutcome::kGoOn;
    }
    // Adds this block's wait between leaving the queue and this call. For example, a block taken 3
    // ms ago adds 3.
    elapsed_ms_ += static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - taken).count());
    api_.free_recog_result(&result_);
    int rc = api_.recog(session_id_, data, length, recog_config_.c_str(), Grammar(), &result_);
    RealTimeOutcome outcome = RealTimeOutcome::kGoOn;
    // An engine error only raises an event. The outcome stays kGoOn, so feeding goes on.
    if (IsEngineError(rc)) {
        reports->Event(RECORDER_EVENT_ENGINE_ERROR);
    } else if (rc == KWO_PROGRESS_END_OF_SPEECH) {
        reports->Event(RECORDER_EVENT_BEGIN_RECOGNIZE);
        // In a continuous session the final recognition runs inside this call. utterance_ended_
        // stays false, so the next blocks are fed for the next utterance.
        if (continuous_) {
            // Recog reuses the result record: what this call returned is reported first.
            if (result_.count > 0) reports->Progress(&result_);
            api_.free_recog_result(&result_);
            Recog(reports);
        } else {
            // In a single session, the flag keeps later blocks out until the next SessionStart,
            // and the caller is told to stop and recognize.
            utterance_ended_ = true;
            outcome = RealTimeOutcome::kStopAndRecog;
        }
        KWO_LOG(kLogInfo, "[%s][%s] recorder takes %ldms", kTagRecorder, kRealTimeRecog,
                elapsed_ms_);
        // Reset so that the next utterance is timed from zero.
        elapsed_ms_ = 0;
    }
    // Whatever this call left in result_ is reported as progress, then freed.
    if (result_.count > 0) reports->Progress(&result_);
    api_.free_recog_result(&result_);
    return outcome;
}

int _tarvo_kwo_asr::Recog(SessionReports* reports) {
    ScopedEnterLeave trace(kTagRecorder, kRecog);
    api_.free_recog_result(&result_);
    // Null data with zero length feeds no audio, so the recognition covers only the blocks already
    // fed.
    int rc = api_.recog(session_id_, nullptr, 0, recog_config_.c_str(), Grammar(), &result_);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_recog error: %d", kTagRecorder, kRecog, rc);
        reports->Error(RECORDER_EVENT_ENGINE_ERROR, rc);
        // On failure the result is freed. On success it stays in result_ after Finish, until the
        // next call or the destructor frees it.
        api_.free_recog_result(&result_);
        return rc;
    }
    reports->Finish(&result_);
    return 0;
}

void _tarvo_kwo_asr::ConfirmResult(const std::string& text, SessionReports* reports) {
    ScopedEnterLeave trace(kTagRecorder, kConfirmResult);
    std::string copy = text;
    // The info points into a local copy, which lives until confirm returns.
    AsrConfirmInfo info{copy.data()};
    int rc = api_.confirm(session_id_, &info);
    if (rc != 0) {
        KWO_LOG(kLogError,
                "[%s][%s] kwo_asr_confirm failed, session id:%d, error:%d, confirm result: %s",
                kTagRecorder, kConfirmResult, session_id_, rc, text.c_str());
        // A failed confirm is only logged and raised as an event; the caller gets no code back.
        reports->Event(RECORDER_EVENT_ENGINE_ERROR);
    }
}

int _tarvo_kwo_asr::TaskCancel() {
    ScopedEnterLeave trace(kTagRecorder, kTaskCancel);
    // A failure is logged and returned, and session_id_ is left unchanged.
    int rc = api_.task_cancel(session_id_);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_task_cancel failed, session id:%d, error: %d",
                kTagRecorder, kTaskCancel, session_id_, rc);
    }
    return rc;
}

}  // namespace kwo
