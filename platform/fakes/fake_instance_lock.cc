/*
 * Acquire records the requested name and returns the answer fixed at construction, so tests can
 * check which lock was asked for and how callers handle each result.
 */
#include "platform/fakes/fake_instance_lock.h"

#include <cerrno>

namespace parlomo {

InstanceLockResult FakeInstanceLock::Acquire(const std::string& name, SysStatus* cause) {
    requested_name_ = name;
    // The cause is filled only when a pointer is given, with a status matching the answer.
    if (cause) {
        *cause = answer_ == InstanceLockResult::Acquired ? SysStatus::Ok()
                 : answer_ == InstanceLockResult::AlreadyRunning
                     ? SysStatus::Failed(name + " is already running", EWOULDBLOCK)
                     : SysStatus::Failed("lock failed (test double)", EIO);
    }
    return answer_;
}

}  // namespace parlomo
