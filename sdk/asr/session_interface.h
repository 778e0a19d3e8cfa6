#pragma once
// One recognition conversation with one engine plug-in.
#include "sdk/asr/dll_interface.h"
#include "sdk/common/config_map.h"

namespace kwo {

class AsrDllInterface;

class SessionInterface {
public:
    virtual ~SessionInterface() = default;
    // `hold` keeps the plug-in bound for the whole life of the session, so that no release
    // unloads it under any of the session's calls (the destructor's stop included).
    void SetDll(AsrDllInterface* dll, IDllInterface::Hold hold) {
        dll_ = dll;
        hold_ = std::move(hold);
    }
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

private:
    // Ends after the derived session's destructor has run.
    IDllInterface::Hold hold_;
};

}  // namespace kwo
