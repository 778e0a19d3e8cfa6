#pragma once
// A plug-in library bound at run time: loaded by name, its functions looked up by name,
// initialized once and released before it is unloaded.
#include <condition_variable>
#include <mutex>
#include <string>

#include "sdk/common/config_map.h"
#include "sdk/common/vu_thread_mutex.h"

namespace kwo {

class IDllInterface {
public:
    // Keeps the library bound while it lives: UnLoad waits until every hold has ended, so a
    // call into the plug-in made under a hold never runs in released or unmapped code.
    // Take it under the lock that guards finding the binding, so that an unload cannot come
    // between finding it and holding it. Any thread may end a hold.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : dll_(other.dll_) { other.dll_ = nullptr; }
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { End(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class IDllInterface;
        explicit Hold(IDllInterface* dll) : dll_(dll) {}
        void End();

        IDllInterface* dll_ = nullptr;
    };

    virtual ~IDllInterface() = default;

    // Loads `name` if not loaded yet, binds and initializes it. 23 when the library cannot
    // be loaded or lacks a function; a failing Init is unloaded again and its code returned.
    virtual int Load(const std::string& name, const ConfigMap& init_map);
    // Waits for every hold to end, then releases and unloads; always 0 (failures are logged).
    virtual int UnLoad();
    virtual int Init(const ConfigMap& init_map) = 0;
    virtual int Release() = 0;

    Hold HoldBound();

    const std::string& name() const { return name_; }
    bool loaded() const { return handle_ != nullptr; }

protected:
    virtual void* LoadLib(const std::string& name) = 0;
    virtual void* GetFunc(void* handle, const char* name) = 0;
    virtual void FreeLib(void* handle) = 0;

    void* handle_ = nullptr;
    std::string name_;
    CVuThreadMutex mutex_;

private:
    std::mutex holds_mutex_;
    std::condition_variable holds_ended_;
    int holds_ = 0;  // guarded by holds_mutex_
};

}  // namespace kwo
