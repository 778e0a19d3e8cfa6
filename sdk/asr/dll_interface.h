#pragma once
// A plug-in library bound at run time: loaded by name, its functions looked up by name,
// initialized once and released before it is unloaded.
#include <string>

#include "sdk/common/config_map.h"
#include "sdk/common/vu_thread_mutex.h"

namespace kwo {

class IDllInterface {
public:
    virtual ~IDllInterface() = default;

    // Loads `name` if not loaded yet, binds and initializes it. 23 when the library cannot
    // be loaded or lacks a function; a failing Init is unloaded again and its code returned.
    virtual int Load(const std::string& name, const ConfigMap& init_map);
    // Releases and unloads; always 0 (failures are logged).
    virtual int UnLoad();
    virtual int Init(const ConfigMap& init_map) = 0;
    virtual int Release() = 0;

    const std::string& name() const { return name_; }
    bool loaded() const { return handle_ != nullptr; }

protected:
    virtual void* LoadLib(const std::string& name) = 0;
    virtual void* GetFunc(void* handle, const char* name) = 0;
    virtual void FreeLib(void* handle) = 0;

    void* handle_ = nullptr;
    std::string name_;
    CVuThreadMutex mutex_;
};

}  // namespace kwo
