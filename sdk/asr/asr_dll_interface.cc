/*
 * Binds one ASR engine plug-in library: loads it beside this library, resolves its eleven entry
 * points by exported name and forwards Init and Release to them. LoadLib, GetFunc and FreeLib wrap
 * the shared library loader for IDllInterface, logging failures with the loader's error number and
 * text. Init keeps the bound functions only when every one resolved, then calls KwoAsrInit;
 * Release calls KwoAsrRelease and forgets the bindings.
 */
#include "sdk/asr/asr_dll_interface.h"

#include <string>

#include "sdk/common/library_loader.h"
#include "sdk/common/vu_log.h"

namespace kwo {

namespace {
// Casts a looked-up address to the slot's function-pointer type; a null address stays null.
template <typename Func>
void Bind(void* address, Func* slot) {
    *slot = reinterpret_cast<Func>(address);
}

// An address inside kwo_asr, so that plug-ins are looked for beside this library.
void Anchor() {}
}  // namespace

AsrDllInterface::~AsrDllInterface() {
    // Only unloads; KwoAsrRelease is not called here.
    if (loaded()) UnLoad();
}

void* AsrDllInterface::LoadLib(const std::string& name) {
    std::string reason;
    int error_number = 0;
    void* handle = LoadLibraryBeside(reinterpret_cast<const void*>(&Anchor), name, &reason,
                                     &error_number);
    // Both the error number and the loader's text are logged; the null handle is still returned to
    // the caller.
    if (handle == nullptr) {
        // The loader's own words are the cause; errno is often left at 0 by it.
        KWO_LOG(kLogError, "[%s][%s] LoadLibrary failed:%d", kTagCommon,
                "OsAdapter::OS_LoadLibrary", error_number);
        KWO_LOG(kLogError, "[%s][%s] %s", kTagCommon, "OsAdapter::OS_LoadLibrary",
                reason.c_str());
    }
    return handle;
}

void* AsrDllInterface::GetFunc(void* handle, const char* name) {
    return LibrarySymbol(handle, name);
}

void AsrDllInterface::FreeLib(void* handle) {
    std::string reason;
    int rc = FreeLibrary(handle, &reason);
    // A nonzero code means the library could not be freed; it is logged and otherwise ignored.
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] FreeLibrary Handle:0x%x failed:%d", kTagCommon,
                "OsAdapter::OS_FreeLibrary",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)), rc);
        KWO_LOG(kLogError, "[%s][%s] %s", kTagCommon, "OsAdapter::OS_FreeLibrary",
                reason.c_str());
    }
}

int AsrDllInterface::Init(const ConfigMap& init_map) {
    AsrPluginFunctions f;
    // Each entry point is resolved by its exported name into a local set first.
    Bind(GetFunc(handle_, "KwoAsrInit"), &f.init);
    Bind(GetFunc(handle_, "KwoAsrLoadGrammar"), &f.load_grammar);
    Bind(GetFunc(handle_, "KwoAsrUnloadGrammar"), &f.unload_grammar);
    Bind(GetFunc(handle_, "KwoAsrSaveGrammar"), &f.save_grammar);
    Bind(GetFunc(handle_, "KwoAsrStartSession"), &f.start_session);
    Bind(GetFunc(handle_, "KwoAsrRecog"), &f.recog);
    Bind(GetFunc(handle_, "KwoAsrFreeRecogResult"), &f.free_recog_result);
    Bind(GetFunc(handle_, "KwoAsrStopSession"), &f.stop_session);
    Bind(GetFunc(handle_, "KwoAsrTaskCancel"), &f.task_cancel);
    Bind(GetFunc(handle_, "KwoAsrRelease"), &f.release);
    Bind(GetFunc(handle_, "KwoAsrConfirmResult"), &f.confirm_result);
    // When any lookup failed, all eleven addresses are logged, the null ones showing which are
    // missing, and functions_ is left as it was.
    if (!f.init || !f.load_grammar || !f.unload_grammar || !f.save_grammar || !f.start_session ||
        !f.recog || !f.free_recog_result || !f.stop_session || !f.task_cancel || !f.release ||
        !f.confirm_result) {
        auto p = [](auto func) { return reinterpret_cast<void*>(func); };
        KWO_LOG(kLogError,
                "[%s][%s] Load function from lib failed"
                "\t\tKwoAsrInitFunc[%p]\t\tKwoAsrLoadGrammarFunc[%p]\t\tKwoAsrUnloadGrammarFunc[%p]"
                "\t\tKwoAsrSaveGrammarFunc[%p]\t\tKwoAsrStartSessionFunc[%p]\t\tKwoAsrRecogFunc[%p]"
                "\t\tKwoAsrFreeRecogResultFunc[%p]\t\tKwoAsrStopSessionFunc[%p]"
                "\t\tKwoAsrTaskCancelFunc[%p]\t\tKwoAsrReleaseFunc[%p]"
                "\t\tKwoAsrConfirmResultFunc[%p]",
                kTagCommon, "AsrDllInterface::Init", p(f.init), p(f.load_grammar),
                p(f.unload_grammar), p(f.save_grammar), p(f.start_session), p(f.recog),
                p(f.free_recog_result), p(f.stop_session), p(f.task_cancel), p(f.release),
                p(f.confirm_result));
        return KWO_ERR_NO_ENGINE;
    }
    // Stored before KwoAsrInit runs, so Release can reach the plug-in even when init reports an
    // error.
    functions_ = f;
    return functions_.init(&init_map);
}

int AsrDllInterface::Release() {
    if (functions_.release == nullptr) return KWO_ERR_NO_ENGINE;
    int rc = functions_.release();
    // Cleared whatever KwoAsrRelease returned, so a second Release returns KWO_ERR_NO_ENGINE.
    functions_ = AsrPluginFunctions{};
    return rc;
}

}  // namespace kwo
