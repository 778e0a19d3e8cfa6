#pragma once
// A shell that opens nothing and remembers what it was asked to open.
#include <mutex>

#include "platform/shell_open.h"

namespace parlomo {

class RecordingShellOpen : public ShellOpen {
public:
    struct Call {
        std::string target;
        std::vector<std::string> args;
    };

    using ShellOpen::Open;
    SysStatus Open(const std::string& target, const std::vector<std::string>& args = {}) override;

    std::vector<Call> calls() const;
    // Targets for which Open fails (with ENOENT), e.g. a program that is "not installed".
    void FailFor(const std::string& target);

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::string> failing_;
};

}  // namespace parlomo
