// The engine plug-in table of the cloud engine: what the core calls for every capability key
// containing "cloud". Each function logs its entry and leave under the engine's tag.
#include <mutex>
#include <new>
#include <string>

#include "sdk/cloud_recog/asr_cloud_engine.h"
#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/common/config_map.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/include/kwo_asr_plugin.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace {

using kwo::AsrCloudEngine;
using kwo::kTagCloud;

// "Enter" and "Leave" at level 5 around each exported function.
class EnterLeave {
public:
    // Made as a local at the top of each exported function, so "Leave" is logged on every return,
    // including the early returns for bad arguments.
    explicit EnterLeave(const char* method) : method_(method) {
        KWO_LOG(5, "[%s][%s]Enter", kTagCloud, method_);
    }
    ~EnterLeave() { KWO_LOG(5, "[%s][%s]Leave", kTagCloud, method_); }
    EnterLeave(const EnterLeave&) = delete;
    EnterLeave& operator=(const EnterLeave&) = delete;

private:
    const char* method_;
};

// What KwoAsrInit was given, for the life of the loaded library.
struct PluginPaths {
    // Held by KwoAsrInit while it rewrites both strings, so concurrent Init calls do not
    // interleave their writes.
    std::mutex mutex;
    std::string datapath;
    std::string fileflag;
};

PluginPaths& Paths() {
    // A function-local static is built once, even when first calls race, and lives until the
    // library is unloaded.
    static PluginPaths paths;
    return paths;
}

}  // namespace

int KwoAsrInit(const KwoConfigMap* init_config) {
    EnterLeave scope("KwoAsrInit");
    if (init_config == nullptr) return KWO_ERR_INVALID_ARG;
    PluginPaths& paths = Paths();
    std::lock_guard<std::mutex> lock(paths.mutex);
    // A missing "datapath" leaves an empty path. A non-empty path gets a trailing '/' unless it
    // already ends in '/' or '\\': "data" becomes "data/", and "data\\" stays as it is.
    const std::string* datapath = kwo::FindConfigValue(*init_config, "datapath");
    paths.datapath = datapath != nullptr ? *datapath : std::string();
    if (!paths.datapath.empty() && paths.datapath.back() != '/' && paths.datapath.back() != '\\') {
        paths.datapath += '/';
    }
    // A missing "fileflag" leaves it empty; a value left from an earlier Init is replaced either
    // way.
    const std::string* fileflag = kwo::FindConfigValue(*init_config, "fileflag");
    paths.fileflag = fileflag != nullptr ? *fileflag : std::string();
    return KWO_SUCCESS;
}

// Returns success without touching the stored paths.
int KwoAsrRelease(void) {
    EnterLeave scope("KwoAsrRelease");
    return KWO_SUCCESS;
}

int KwoAsrLoadGrammar(const KwoConfigMap* config, const char* grammar, int reserved,
                      uint32_t* grammar_id) {
    constexpr const char* kMethod = "KwoAsrLoadGrammar";
    EnterLeave scope(kMethod);
    (void)config, (void)grammar, (void)reserved, (void)grammar_id;
    // Every grammar call returns KWO_ERR_NOT_SUPPORTED and ignores its arguments.
    KWO_LOG(1, "[%s][%s] cloud asr does't support loadgrammar", kTagCloud, kMethod);
    return KWO_ERR_NOT_SUPPORTED;
}

int KwoAsrUnloadGrammar(uint32_t grammar_id) {
    constexpr const char* kMethod = "KwoAsrUnloadGrammar";
    EnterLeave scope(kMethod);
    (void)grammar_id;
    KWO_LOG(1, "[%s][%s] cloud asr does't support unloadgrammar", kTagCloud, kMethod);
    return KWO_ERR_NOT_SUPPORTED;
}

int KwoAsrSaveGrammar(uint32_t grammar_id, const char* file_name) {
    constexpr const char* kMethod = "KwoAsrSaveGrammar";
    EnterLeave scope(kMethod);
    (void)grammar_id, (void)file_name;
    KWO_LOG(1, "[%s][%s] cloud asr doesn't support savegrammar", kTagCloud, kMethod);
    return KWO_ERR_NOT_SUPPORTED;
}

int KwoAsrStartSession(const KwoConfigMap* config, void** engine) {
    constexpr const char* kMethod = "KwoAsrStartSession";
    EnterLeave scope(kMethod);
    if (config == nullptr || engine == nullptr) return KWO_ERR_INVALID_ARG;
    // The nothrow form turns a failed allocation into KWO_ERR_NO_MEMORY instead of an exception.
    auto* fresh = new (std::nothrow) AsrCloudEngine;
    if (fresh == nullptr) {
        KWO_LOG(1, "[%s][%s] create cloud engine failed", kTagCloud, kMethod);
        return KWO_ERR_NO_MEMORY;
    }
    int rc = fresh->StartSession(*config);
    // When StartSession fails, the engine is deleted, *engine is left unchanged and the engine's
    // own code is returned.
    if (rc != 0) {
        delete fresh;
        return rc;
    }
    *engine = fresh;
    return KWO_SUCCESS;
}

int KwoAsrRecog(void* engine, const void* voice, uint32_t voice_length, const KwoConfigMap* config,
                const char* grammar, AsrRecogResult* result) {
    EnterLeave scope("KwoAsrRecog");
    // Voice and grammar are not checked here; they go to Recog as given, null included.
    if (engine == nullptr || config == nullptr || result == nullptr) return KWO_ERR_INVALID_ARG;
    return static_cast<AsrCloudEngine*>(engine)->Recog(voice, voice_length, *config, grammar,
                                                        result);
}

int KwoAsrFreeRecogResult(AsrRecogResult* result) {
    EnterLeave scope("KwoAsrFreeRecogResult");
    if (result == nullptr) return KWO_ERR_INVALID_ARG;
    // Only the items are released, through FreeRecogResultItems; the struct itself is not deleted
    // here.
    kwo::FreeRecogResultItems(result);
    return KWO_SUCCESS;
}

int KwoAsrConfirmResult(void* engine, const AsrConfirmInfo* info) {
    EnterLeave scope("KwoAsrConfirmResult");
    // Info is passed on without a null check.
    if (engine == nullptr) return KWO_ERR_INVALID_ARG;
    return static_cast<AsrCloudEngine*>(engine)->ConfirmResult(info);
}

int KwoAsrTaskCancel(void* engine) {
    EnterLeave scope("KwoAsrTaskCancel");
    if (engine == nullptr) return KWO_ERR_INVALID_ARG;
    return static_cast<AsrCloudEngine*>(engine)->CancelTask();
}

int KwoAsrStopSession(void** engine) {
    EnterLeave scope("KwoAsrStopSession");
    // Both the handle's address and the handle itself must be non-null.
    if (engine == nullptr || *engine == nullptr) return KWO_ERR_INVALID_ARG;
    auto* cloud = static_cast<AsrCloudEngine*>(*engine);
    int rc = cloud->StopSession();
    // The engine is deleted and the handle cleared only when StopSession returns 0. On failure the
    // caller keeps a live handle it can stop again.
    if (rc == 0) {
        delete cloud;
        *engine = nullptr;
    }
    return rc;
}
