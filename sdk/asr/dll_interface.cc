#include "sdk/asr/dll_interface.h"

#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_errors.h"

namespace kwo {

IDllInterface::Hold& IDllInterface::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        End();
        dll_ = other.dll_;
        other.dll_ = nullptr;
    }
    return *this;
}

void IDllInterface::Hold::End() {
    if (dll_ == nullptr) return;
    // Notified under the lock: once UnLoad sees no holds the binding may be destroyed at
    // once, so nothing of it may be touched after the lock is let go.
    std::lock_guard<std::mutex> lock(dll_->holds_mutex_);
    --dll_->holds_;
    dll_->holds_ended_.notify_all();
    dll_ = nullptr;
}

IDllInterface::Hold IDllInterface::HoldBound() {
    std::lock_guard<std::mutex> lock(holds_mutex_);
    ++holds_;
    return Hold(this);
}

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
        // Named for UnLoad's own lines about this library.
        name_ = name;
        UnLoad();
        name_.clear();
        return rc;
    }
    name_ = name;
    return KWO_SUCCESS;
}

int IDllInterface::UnLoad() {
    CVuAutoLock lock(mutex_);
    {
        std::unique_lock<std::mutex> holds_lock(holds_mutex_);
        holds_ended_.wait(holds_lock, [this] { return holds_ == 0; });
    }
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
