/*
 * Open records every call, including those made to fail, and fails with ENOENT only for targets
 * given to FailFor; all state sits under one mutex.
 */
#include "platform/fakes/recording_shell_open.h"

#include <algorithm>
#include <cerrno>

namespace parlomo {

SysStatus RecordingShellOpen::Open(const std::string& target, const std::vector<std::string>& args) {
    std::lock_guard lock(mutex_);
    calls_.push_back({target, args});
    if (std::find(failing_.begin(), failing_.end(), target) != failing_.end())
        return SysStatus::Failed(DescribeError("can't open " + target, ENOENT), ENOENT);
    return SysStatus::Ok();
}

// Returns a copy, so callers can read it while other threads keep calling Open.
std::vector<RecordingShellOpen::Call> RecordingShellOpen::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingShellOpen::FailFor(const std::string& target) {
    std::lock_guard lock(mutex_);
    failing_.push_back(target);
}

}  // namespace parlomo
