#pragma once
// A single-channel session: one engine session of a plug-in, its voice detector and, for
// dialog sessions, a kwo_nlu session that turns the recognized text into an answer.
//
// Threads: the caller's thread runs each call into the engine. A recognition and a cancel
// may run at once (the cancel ends the waiting recognition); a stop waits until every call
// on the session has left the engine and lets no new one in, so the engine never sees a
// call on a handle it is destroying.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sdk/asr/session_interface.h"
#include "sdk/common/vad_detecter.h"
#include "sdk/include/kwo_asr.h"

namespace kwo {

class DialogNluInterface;

class AsrSession : public SessionInterface {
public:
    // `nlu` is the core's kwo_nlu binding; it must outlive the session.
    explicit AsrSession(const DialogNluInterface* nlu) : nlu_(nlu) {}
    ~AsrSession() override;

    int Start(const ConfigMap& map) override;
    // Closes the session to new calls; false when a stop has already begun. Once true, the
    // caller runs Stop.
    bool BeginStop();
    // After BeginStop: cancels a running recognition, waits until every call has left the
    // engine, then stops the engine session and the dialog session.
    int Stop() override;
    // Removes maxseconds, realtime, intention and dialogMode: the session's values hold.
    void StripPerCallKeys(ConfigMap& map) const override;

    // Each of these returns 16 once the session's stop has begun, without calling the
    // engine.
    int Recog(const char* grammar, AsrRecogResult* result, const void* voice, uint32_t length,
              const ConfigMap& call_map);
    int VoiceCheck(int flag, const void* voice, uint32_t length, const ConfigMap& call_map,
                   AsrVoiceCheckResult* out);
    int ConfirmResult(const AsrConfirmInfo* info);
    int CancelCurrentTask();

    void set_id(int id) { id_ = id; }
    int id() const { return id_; }
    bool realtime() const { return realtime_; }

private:
    enum class CallKind { kRecognition, kCancel, kOther };
    // A call on the session, counted while it runs so that a stop can wait for it.
    class Call {
    public:
        Call(AsrSession& session, CallKind kind);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        // False when the session is stopping: the call must not reach the engine.
        bool admitted() const { return admitted_; }

    private:
        AsrSession& session_;
        CallKind kind_;
        bool admitted_;
    };

    int RecogAdmitted(const char* grammar, AsrRecogResult* result, const void* voice,
                      uint32_t length, const ConfigMap& call_map);
    int DialogAnswer(AsrRecogResult* result);

    std::mutex calls_mutex_;
    std::condition_variable calls_left_;
    int calls_ = 0;          // guarded by calls_mutex_
    int recognitions_ = 0;   // guarded by calls_mutex_
    int cancels_ = 0;        // guarded by calls_mutex_
    bool stopping_ = false;  // guarded by calls_mutex_

    const DialogNluInterface* nlu_;
    VadDetecter vad_;
    bool realtime_ = false;
    void* engine_ = nullptr;
    // True from a successful engine start until a stop has been tried. A stop the plug-in
    // refused is not tried again by the destructor: the plug-in has had its say.
    bool engine_to_stop_ = false;
    int id_ = -1;
    bool dialog_ = false;
    int dialog_session_ = -1;
};

}  // namespace kwo
