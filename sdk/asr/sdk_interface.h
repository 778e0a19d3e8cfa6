#pragma once
// The SDK object's plug-in bookkeeping: which library serves a capability key, and the one
// binding per library shared by every key that names it.
#include <map>
#include <memory>
#include <string>

#include "sdk/asr/asr_dll_interface.h"
#include "sdk/common/config_map.h"
#include "sdk/common/vu_thread_mutex.h"

namespace kwo {

class SdkInterface {
public:
    virtual ~SdkInterface() = default;

    // The library serving `capkey`, or "" (logged) for a key of no known kind.
    static std::string GetDllNameByCapkey(const std::string& capkey);

protected:
    // Makes sure a binding serves `capkey`. For a cloud key, puts a fresh `requesturl` into
    // `session_map`. 5 for a key not starting "asr.", 6 for a local key without datapath,
    // 22 for an unknown kind, 23 when the library cannot be bound. Caller holds mutex_.
    int PrepareForCapkey(const std::string& capkey, ConfigMap& session_map);
    // The binding for a grammar's key, prepared when needed; nullptr when none.
    AsrDllInterface* GetDllInterfaceForCapkey(const std::string& capkey);
    AsrDllInterface* FindBinding(const std::string& capkey) const;

    using Bindings = std::map<std::string, std::unique_ptr<AsrDllInterface>>;
    // Forgets every binding and hands them over. Caller holds mutex_.
    Bindings TakeAllBindings();
    // Unloads each binding once its holds have ended. Call it without holding mutex_: a
    // hold may belong to a thread that needs the lock before it lets go.
    static void UnloadBindings(Bindings bindings);

    CVuThreadMutex mutex_;
    ConfigMap init_map_;
    bool has_datapath_ = false;

private:
    int ApplyServiceUrl(const std::string& capkey, ConfigMap& session_map);

    Bindings bindings_by_library_;
    std::map<std::string, AsrDllInterface*> bindings_by_capkey_;
};

}  // namespace kwo
