#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace parlomo {

std::string PrivateRuntimeFolder(SysStatus* cause) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return runtime;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/parlomo-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *cause = SysStatus::Failed(DescribeError("can't create " + dir, errno), errno);
        return {};
    }
    // Someone else may have made the folder first (or a link in its place) to catch or
    // block our lock: use it only if it is ours and closed to others.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        *cause = SysStatus::Failed(DescribeError("can't check " + dir, errno), errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        *cause = SysStatus::Failed(dir + " is not a private folder of this user", EPERM);
        return {};
    }
    return dir;
}

}  // namespace parlomo
