#include "platform/sys_status.h"

#include <cstring>

namespace parlomo {

std::string DescribeError(const std::string& what, int error_code) {
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error_code, buffer, sizeof buffer);
    return what + ": " + text;
}

}  // namespace parlomo
