#pragma once
// The outcome of a system operation that can fail for an outside reason: whether it
// worked, and if not, why (the errno value when the system gave one, and a text that
// names the operation and the object, ready for a log line).
#include <string>
#include <utility>

namespace parlomo {

struct SysStatus {
    bool ok = true;
    int error_code = 0;   // errno, or 0 when the failure did not come from a system call
    std::string message;  // empty on success

    static SysStatus Ok() { return {}; }
    static SysStatus Failed(std::string message, int error_code = 0) {
        return SysStatus{false, error_code, std::move(message)};
    }
    explicit operator bool() const { return ok; }
};

// "what: strerror(error_code)", the usual shape of a failure message.
std::string DescribeError(const std::string& what, int error_code);

}  // namespace parlomo
