#pragma once
// An instance lock whose answer the test chooses.
#include "platform/instance_lock.h"

namespace parlomo {

class FakeInstanceLock : public InstanceLock {
public:
    explicit FakeInstanceLock(InstanceLockResult answer = InstanceLockResult::Acquired)
        : answer_(answer) {}
    InstanceLockResult Acquire(const std::string& name, SysStatus* cause = nullptr) override;
    const std::string& requested_name() const { return requested_name_; }

private:
    InstanceLockResult answer_;
    std::string requested_name_;
};

}  // namespace parlomo
