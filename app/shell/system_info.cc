#include "app/shell/system_info.h"

#include <cstdlib>
#include <string_view>
#include <sys/utsname.h>

namespace parlomo {

std::string SystemVersionLine() {
    utsname name{};
    if (uname(&name) != 0) return "系统版本为 i = 0 j=0";
    // The release reads "6.1.0-13-amd64": major and minor are its first two numbers.
    char* rest = nullptr;
    long major = std::strtol(name.release, &rest, 10);
    long minor = (rest && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
    return std::string("系统版本为 ") + name.sysname + " i = " + std::to_string(major) + " j=" +
           std::to_string(minor);
}

std::string WordSizeLine() {
    utsname name{};
    std::string_view machine = uname(&name) == 0 ? name.machine : "";
    bool wide = machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x" ||
                machine == "riscv64" || machine == "ia64" || sizeof(void*) == 8;
    return wide ? "64位" : "32位";
}

}  // namespace parlomo
