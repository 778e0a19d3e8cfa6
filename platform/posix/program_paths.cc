#include "platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <glog/logging.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/sys_status.h"

namespace parlomo {

std::string ProgramPath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            LOG(WARNING) << DescribeError("can't read /proc/self/exe", errno);
            return {};
        }
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);  // the path may have been cut: try a bigger buffer
    }
}

std::string ProgramFolder() {
    if (const char* dir = std::getenv(kProgramDirVariable); dir && *dir) {
        std::string folder = dir;
        if (folder.back() != '/') folder.push_back('/');
        return folder;
    }
    std::string path = ProgramPath();
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

std::string SettingsPath() { return ProgramFolder() + kSettingsFileName; }

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

}  // namespace parlomo
