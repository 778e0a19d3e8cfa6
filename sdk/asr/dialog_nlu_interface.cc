/*
 * Binds kwo_nlu at run time. It loads the library beside this module, looks up its six functions
 * and keeps the handle only when all of them resolved. Unload frees the library and nulls every
 * pointer, so bound() reports false afterwards.
 */
#include "sdk/asr/dialog_nlu_interface.h"

#include "sdk/common/library_loader.h"
#include "sdk/common/vu_log.h"

namespace kwo {

namespace {
constexpr const char* kMethod = "DialogNluInterface::Dialog_LoadKwoNlu";
// Its address lies inside this module and is what LoadLibraryBeside is given as the place to load
// beside.
void Anchor() {}

template <typename Func>
void Bind(void* handle, const char* name, Func* slot) {
    *slot = reinterpret_cast<Func>(LibrarySymbol(handle, name));
}
}  // namespace

DialogNluInterface::~DialogNluInterface() { Unload(); }

int DialogNluInterface::Dialog_LoadKwoNlu() {
    // A later call while a library is bound returns success without loading again.
    if (handle_ != nullptr) return KWO_SUCCESS;
    std::string reason;
    int error_number = 0;
    void* handle = LoadLibraryBeside(reinterpret_cast<const void*>(&Anchor), "kwo_nlu", &reason,
                                     &error_number);
    if (handle == nullptr) {
        KWO_LOG(kLogError, "[%s][%s] Load dll %s failed.", kTagAsr, kMethod, "kwo_nlu");
        KWO_LOG(kLogError, "[%s][%s] %s", kTagAsr, kMethod, reason.c_str());
        return KWO_ERR_NO_ENGINE;
    }
    Bind(handle, "kwo_nlu_init", &init_);
    Bind(handle, "kwo_nlu_session_start", &session_start_);
    Bind(handle, "kwo_nlu_recog", &recog_);
    Bind(handle, "kwo_nlu_session_stop", &session_stop_);
    Bind(handle, "kwo_nlu_free_recog_result", &free_result_);
    Bind(handle, "kwo_nlu_release", &release_);
    if (!init_ || !session_start_ || !recog_ || !session_stop_ || !free_result_ || !release_) {
        auto p = [](auto func) { return reinterpret_cast<void*>(func); };
        KWO_LOG(kLogError,
                "[%s][%s] Load function from lib failed\t\tDialog_KwoNluInitFunc[%p]"
                "\t\tDialog_KwoNluStartSessionFunc[%p]\t\tDialog_KwoNluRecogFunc[%p]"
                "\t\tDialog_KwoNluStopSessionFunc[%p]\t\tDialog_KwoNluFreeRecogResultFunc[%p]"
                "\t\tDialog_KwoNluReleaseFunc[%p]",
                kTagAsr, kMethod, p(init_), p(session_start_), p(recog_), p(session_stop_),
                p(free_result_), p(release_));
        // The handle is stored first so that Unload frees it and clears the pointers that did
        // resolve.
        handle_ = handle;
        Unload();
        return KWO_ERR_NO_ENGINE;
    }
    handle_ = handle;
    return KWO_SUCCESS;
}

void DialogNluInterface::Unload() {
    if (handle_ != nullptr) {
        std::string reason;
        int rc = FreeLibrary(handle_, &reason);
        if (rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] FreeLibrary kwo_nlu failed:%d %s", kTagAsr,
                    "DialogNluInterface::Unload", rc, reason.c_str());
        }
    }
    // Everything is cleared even when FreeLibrary fails, so the object is unbound either way.
    handle_ = nullptr;
    init_ = nullptr;
    session_start_ = nullptr;
    recog_ = nullptr;
    free_result_ = nullptr;
    session_stop_ = nullptr;
    release_ = nullptr;
}

}  // namespace kwo
