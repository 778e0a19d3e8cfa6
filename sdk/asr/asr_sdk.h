#pragma once
// The SDK object behind the kwo_asr_ functions: the session table, the plug-in bindings,
// the grammar binding, the dialog library and the double-channel handler.
//
// Unloading rule: every call into a plug-in runs under a hold of its binding (a session
// holds its own from creation to destruction, a grammar call for its duration), and a
// session's slot stays counted until its stop has returned, so Release either refuses (18)
// or waits only for holds that end without any further call into the plug-in.
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/asr/dialog_nlu_interface.h"
#include "sdk/asr/sdk_interface.h"
#include "sdk/include/kwo_asr.h"

namespace kwo {

class AsrSession;
class AsrDoubleChannelHandler;

class AsrSdk : public SdkInterface {
public:
    static constexpr int kSlotCount = 256;

    AsrSdk();
    ~AsrSdk() override;

    int Init(const char* config);
    // Not to run alongside Init (the exported functions serialize the two). Waits, without
    // holding the SDK's locks, for the last holds of each plug-in before unloading it.
    int Release();
    int StartSession(const char* config, int* session_id);
    int Recog(int session_id, const void* voice, uint32_t length, const char* config,
              const char* grammar, AsrRecogResult* result);
    int StopSession(int session_id);
    int TaskCancel(int session_id);
    int ConfirmResult(int session_id, const AsrConfirmInfo* info);
    int VoiceCheck(int session_id, int flag, const void* voice, uint32_t length,
                   const char* config, AsrVoiceCheckResult* out);
    int LoadGrammar(const char* config, const char* grammar, uint32_t* grammar_id);
    int UnloadGrammar(uint32_t grammar_id);
    int SaveGrammar(uint32_t grammar_id, const char* file_name);
    static int FreeRecogResult(AsrRecogResult* result);

    // The ordinary sessions the double-channel handler builds its channels from.
    int StartSessionSingleChannel(const char* config, int* session_id);
    int RecogSingleChannel(int session_id, const void* voice, uint32_t length,
                           const char* config, const char* grammar, AsrRecogResult* result);
    // On a session found earlier: a session stopped since then answers 16, whatever now
    // uses its slot.
    int RecogSingleChannel(const std::shared_ptr<AsrSession>& session, const void* voice,
                           uint32_t length, const char* config, const char* grammar,
                           AsrRecogResult* result);
    // The slot is freed and the count lowered only once the session's stop has returned.
    int StopSessionSingleChannel(int session_id);
    int TaskCancelSingleChannel(int session_id);
    int TaskCancelSingleChannel(const std::shared_ptr<AsrSession>& session);
    // The session in `session_id`'s slot; null for an invalid id or a free slot.
    std::shared_ptr<AsrSession> FindSession(int session_id);

    bool initialized();

private:
    // The handler while initialized, else null. Callers keep their own reference, so that
    // a release does not destroy it under them.
    std::shared_ptr<AsrDoubleChannelHandler> DoubleChannel();
    // Back to the state before init: no handler, no stored configuration, no grammar
    // binding. The plug-in bindings are handed to the caller to unload. Caller holds mutex_.
    Bindings ForgetInit();
    // The grammar binding, held for one call into the plug-in so that a release waits for
    // that call instead of unloading the library under it. `capkey` ("" for none) binds the
    // grammar engine when none is bound yet. 200 when not initialized, 23 when no engine.
    int HoldGrammarBinding(const std::string& capkey, AsrDllInterface** binding,
                           IDllInterface::Hold* hold);
    // Binds kwo_nlu on first need and rewrites a dialog capkey to its engine's key.
    int PrepareDialog(ConfigMap& map);

    std::shared_ptr<AsrSession> slots_[kSlotCount];
    int used_slots_ = 0;
    int max_sessions_ = 0;
    bool initialized_ = false;
    std::string datapath_;
    std::string fileflag_;
    std::string dialog_init_config_;
    AsrDllInterface* grammar_binding_ = nullptr;
    std::shared_ptr<AsrDoubleChannelHandler> double_channel_;

    CVuThreadMutex dialog_mutex_;
    DialogNluInterface nlu_;
};

}  // namespace kwo
