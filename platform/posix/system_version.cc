/*
 * Reports the kernel's name, its release as major and minor numbers, and whether the system is
 * 64-bit, all read from uname(); the pointer size gives a first answer that the machine name can
 * only widen.
 */
#include "platform/system_version.h"

#include <cerrno>
#include <cstdlib>
#include <glog/logging.h>
#include <string_view>
#include <sys/utsname.h>

#include "platform/sys_status.h"

namespace parlomo {

SystemVersion QuerySystemVersion() {
    SystemVersion version;
    version.wide = sizeof(void*) == 8;
    utsname name{};
    if (uname(&name) != 0) {
        LOG(WARNING) << DescribeError("uname", errno);
        return version;
    }
    version.name = name.sysname;
    char* rest = nullptr;
    version.major = std::strtol(name.release, &rest, 10);
    // A release such as "5.15.0-91" gives major 5, and the '.' after it gives minor 15; a release
    // with no '.' after its first number gives minor 0.
    version.minor = (rest && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
    std::string_view machine = name.machine;
    // A 32-bit build running on one of these 64-bit machines still counts as wide.
    version.wide = version.wide || machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
                   machine == "s390x" || machine == "riscv64" || machine == "ia64";
    return version;
}

}  // namespace parlomo
