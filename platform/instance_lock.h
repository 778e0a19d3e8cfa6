#pragma once
// The guard that lets only one copy of the program run per user: a lock named "Parlomo"
// that the first copy takes and holds until its process ends (a crash releases it too).
#include <memory>
#include <string>

#include "platform/sys_status.h"

namespace parlomo {

inline constexpr char kInstanceLockName[] = "Parlomo";

enum class InstanceLockResult {
    Acquired,        // this process now holds the lock
    AlreadyRunning,  // another process of this user holds it
    Failed,          // the lock could not be checked (the cause is in the status)
};

class InstanceLock {
public:
    virtual ~InstanceLock() = default;  // releases the lock
    // Takes the lock `name` for the current user. Calling it again on a held lock
    // returns Acquired.
    virtual InstanceLockResult Acquire(const std::string& name, SysStatus* cause = nullptr) = 0;
};

// The system's lock: flock on "<name>.lock" in $XDG_RUNTIME_DIR (private to the user),
// else in $TMPDIR/parlomo-<uid>/ ($TMPDIR defaults to /tmp), created 0700 and used only when it is a real folder owned by
// the user with no access for others. The descriptor is close-on-exec, so programs this one
// starts never inherit the lock.
std::unique_ptr<InstanceLock> MakeInstanceLock();

}  // namespace parlomo
