#pragma once
// The binding of one engine plug-in library: its eleven functions (kwo_asr_plugin.h).
#include "sdk/asr/dll_interface.h"
#include "sdk/include/kwo_asr_plugin.h"

namespace kwo {

struct AsrPluginFunctions {
    KwoAsrInitFunc init = nullptr;
    KwoAsrLoadGrammarFunc load_grammar = nullptr;
    KwoAsrUnloadGrammarFunc unload_grammar = nullptr;
    KwoAsrSaveGrammarFunc save_grammar = nullptr;
    KwoAsrStartSessionFunc start_session = nullptr;
    KwoAsrRecogFunc recog = nullptr;
    KwoAsrFreeRecogResultFunc free_recog_result = nullptr;
    KwoAsrStopSessionFunc stop_session = nullptr;
    KwoAsrTaskCancelFunc task_cancel = nullptr;
    KwoAsrConfirmResultFunc confirm_result = nullptr;
    KwoAsrReleaseFunc release = nullptr;
};

class AsrDllInterface : public IDllInterface {
public:
    ~AsrDllInterface() override;
    // Binds all eleven functions (23 when any is missing) and calls KwoAsrInit.
    int Init(const ConfigMap& init_map) override;
    // KwoAsrRelease, or 23 when not bound. Clears the bound functions.
    int Release() override;

    // Valid between a successful Load and UnLoad.
    const AsrPluginFunctions& functions() const { return functions_; }

protected:
    void* LoadLib(const std::string& name) override;
    void* GetFunc(void* handle, const char* name) override;
    void FreeLib(void* handle) override;

private:
    AsrPluginFunctions functions_;
};

}  // namespace kwo
