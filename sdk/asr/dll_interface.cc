#include "sdk/asr/dll_interface.h"

#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_errors.h"

namespace kwo {

int IDllInterface::Load(const std::string& name, const ConfigMap& init_map) {
    CVuAutoLock lock(mutex_);
    if (handle_ == nullptr) {
        handle_ = LoadLib(name);
        if (handle_ == nullptr) {
            KWO_LOG(kLogError, "[%s][%s] Load dll %s failed.", kTagCommon, "IDllInterface::Load",
                    name.c_str());
            return KWO_ERR_NO_ENGINE;
        }
    }
    int rc = Init(init_map);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] Init dll %s failed.", kTagCommon, "IDllInterface::Load",
                name.c_str());
        UnLoad();
        return rc;
    }
    name_ = name;
    return KWO_SUCCESS;
}

int IDllInterface::UnLoad() {
    CVuAutoLock lock(mutex_);
    if (Release() != 0) {
        KWO_LOG(kLogWarning, "[%s][%s] relase dll %s failed.", kTagCommon,
                "IDllInterface::UnLoad", name_.c_str());
    }
    if (handle_ != nullptr) {
        FreeLib(handle_);
        handle_ = nullptr;
    }
    return KWO_SUCCESS;
}

}  // namespace kwo
