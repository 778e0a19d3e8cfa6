#pragma once
// A single-channel session: one engine session of a plug-in, its voice detector and, for
// dialog sessions, a kwo_nlu session that turns the recognized text into an answer.
#include <cstdint>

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
    int Stop() override;
    // Removes maxseconds, realtime, intention and dialogMode: the session's values hold.
    void StripPerCallKeys(ConfigMap& map) const override;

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
    int DialogAnswer(AsrRecogResult* result);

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
