#pragma once
// One recognition conversation with one engine plug-in.
#include "sdk/common/config_map.h"

namespace kwo {

class AsrDllInterface;

class SessionInterface {
public:
    virtual ~SessionInterface() = default;
    void SetDll(AsrDllInterface* dll) { dll_ = dll; }
    virtual int Start(const ConfigMap& map) = 0;
    virtual int Stop() = 0;
    virtual int BeforeStop() { return 0; }
    int flag() const { return flag_; }
    // The stored start map overlaid by `call_map` without its per-call keys.
    void Merge(const ConfigMap& call_map, ConfigMap* merged) const;
    void StoreMap(const ConfigMap& map) { map_ = map; }
    // Keys a call may not change for the session. The base keeps capkey and appkey.
    virtual void StripPerCallKeys(ConfigMap& map) const;

protected:
    ConfigMap map_;
    AsrDllInterface* dll_ = nullptr;
    int flag_ = 0;
};

}  // namespace kwo
