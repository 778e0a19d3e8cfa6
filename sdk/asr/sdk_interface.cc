/*
 * Maps capability keys to engine libraries and keeps one loaded binding for each library.
 * PrepareForCapkey checks a key's "asr." prefix and its kind. It fetches a service URL for cloud
 * keys and requires a datapath for every other kind. It then binds the library on first use and
 * records the binding under the key. TakeAllBindings and UnloadBindings split teardown in two: the
 * maps are emptied under the lock, and the libraries are unloaded after it is released.
 */
#include "sdk/asr/sdk_interface.h"

#include <strings.h>

#include <new>

#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

// Checks are ordered, so the first match wins: "asr.cloud.grammar" holds no "local." substring and
// reaches the cloud library, while a key holding both "local.grammar" and "cloud" would get the
// local grammar library.
std::string SdkInterface::GetDllNameByCapkey(const std::string& capkey) {
    if (capkey.find("local.grammar") != std::string::npos) return "kwo_asr_local_recog";
    if (capkey.find("local.freetalk") != std::string::npos) return "kwo_asr_local_ft_recog";
    if (capkey.find("cloud") != std::string::npos) return "kwo_asr_cloud_recog";
    KWO_LOG(kLogError, "[%s][%s] Unsupport Capkey: [%s]", kTagCommon,
            "AsrSdk::GetDllNameByCapkey", capkey.c_str());
    // The empty name is the only failure signal; PrepareForCapkey turns it into
    // KWO_ERR_NOT_SUPPORTED.
    return {};
}

int SdkInterface::ApplyServiceUrl(const std::string& capkey, ConfigMap& session_map) {
    char url[256] = {};
    const char* app_key = KWO_GetDefaultAppKey();
    int rc = KWO_ApplyServiceUrlSynch(app_key != nullptr ? app_key : "", capkey.c_str(), url,
                                      sizeof url);
    if (rc != 0) {
        KWO_LOG(kLogInfo, "[%s][%s] KWO_ApplyServiceUrlSynch %d", kTagCommon,
                "SdkInterface::ApplyServiceUrl", rc);
        return rc;
    }
    // The buffer starts zeroed, and forcing the last byte makes it terminated even when the call
    // fills all 256 bytes.
    url[sizeof url - 1] = '\0';
    session_map["requesturl"] = url;
    return KWO_SUCCESS;
}

int SdkInterface::PrepareForCapkey(const std::string& capkey, ConfigMap& session_map) {
    constexpr const char* kMethod = "SdkInterface::PrepareForCapkey";
    // The prefix match ignores case, so "ASR.cloud.freetalk.uyghur" passes.
    if (capkey.size() < 4 || strncasecmp(capkey.c_str(), "asr.", 4) != 0) {
        return KWO_ERR_CAPKEY_PREFIX;
    }
    // The prefix guarantees a '.' at index 3, so the second segment starts at 4: for
    // "asr.cloud.freetalk" the next '.' is at 9, giving substr(4, 5) = "cloud". Any other segment,
    // "remote" included, counts as local and needs a datapath.
    size_t second_begin = capkey.find('.') + 1;
    size_t second_end = capkey.find('.', second_begin);
    std::string second = capkey.substr(second_begin, second_end == std::string::npos
                                                         ? std::string::npos
                                                         : second_end - second_begin);
    if (second == "cloud") {
        int rc = ApplyServiceUrl(capkey, session_map);
        if (rc != 0) return rc;
    } else if (!has_datapath_) {
        KWO_LOG(kLogError, "[%s][%s] local capkey(%s) but no datapath", kTagCommon, kMethod,
                capkey.c_str());
        return KWO_ERR_NO_DATAPATH;
    }
    // This comes after the URL step, so a cloud key gets a fresh requesturl on every call even
    // when its binding already exists.
    if (bindings_by_capkey_.count(capkey) != 0) return KWO_SUCCESS;

    std::string library = GetDllNameByCapkey(capkey);
    if (library.empty()) return KWO_ERR_NOT_SUPPORTED;
    AsrDllInterface* binding = nullptr;
    // Keys naming the same library share one binding, so the library is loaded and initialised
    // once for all of them.
    auto found = bindings_by_library_.find(library);
    if (found != bindings_by_library_.end()) {
        binding = found->second.get();
    } else {
        std::unique_ptr<AsrDllInterface> fresh(new (std::nothrow) AsrDllInterface);
        if (!fresh) return KWO_ERR_NO_MEMORY;
        // On failure `fresh` is destroyed and nothing is recorded, so a later call with the same
        // key tries the load again.
        int rc = fresh->Load(library, init_map_);
        if (rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] Load(%s) return %d", kTagCommon, kMethod,
                    library.c_str(), rc);
            return rc;
        }
        // The raw pointer is taken before the move; the object stays where it is, owned by the map
        // entry.
        binding = fresh.get();
        bindings_by_library_[library] = std::move(fresh);
    }
    bindings_by_capkey_[capkey] = binding;
    return KWO_SUCCESS;
}

AsrDllInterface* SdkInterface::FindBinding(const std::string& capkey) const {
    auto found = bindings_by_capkey_.find(capkey);
    return found == bindings_by_capkey_.end() ? nullptr : found->second;
}

AsrDllInterface* SdkInterface::GetDllInterfaceForCapkey(const std::string& capkey) {
    CVuAutoLock lock(mutex_);
    // Only the binding matters here, so the cloud URL written into this map is dropped.
    ConfigMap unused;
    int rc = PrepareForCapkey(capkey, unused);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] PrepareForCapkey(%s) return %d", kTagCommon,
                "SdkInterface::GetDllInterfaceForCapkey", capkey.c_str(), rc);
        return nullptr;
    }
    return FindBinding(capkey);
}

SdkInterface::Bindings SdkInterface::TakeAllBindings() {
    // The non-owning pointers are cleared first, so none of them outlives the bindings handed
    // away.
    bindings_by_capkey_.clear();
    Bindings taken;
    // The swap leaves this object with no bindings while the caller owns them all.
    taken.swap(bindings_by_library_);
    return taken;
}

void SdkInterface::UnloadBindings(Bindings bindings) {
    // Each binding is destroyed when the by-value map goes out of scope, after its UnLoad.
    for (auto& [name, binding] : bindings) binding->UnLoad();
}

}  // namespace kwo
