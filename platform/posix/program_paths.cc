#include "platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <glog/logging.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/replace_file.h"

namespace parlomo {
namespace {

// $`variable`/parlomo/ when the variable holds an absolute path, else ~/`fallback`/parlomo/.
std::string UserFolder(const char* variable, const char* fallback) {
    if (const char* base = std::getenv(variable); base && base[0] == '/')
        return std::string(base) + "/" + kUserFolderName + "/";
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + "/" + fallback + "/" + kUserFolderName + "/";
}

// The whole content of `path`; false with `error` set when it cannot be read.
bool ReadBytes(const std::string& path, std::string* bytes, int* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes->append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            *error = errno;
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

// Makes `target` a copy of `source` unless `target` exists. The copy is whole before it
// gets its name, and link() never replaces: a file the user (or a second start of the
// program) made in the meantime wins.
SysStatus SeedSettings(const std::string& source, const std::string& target) {
    std::string bytes;
    int error = 0;
    if (!ReadBytes(source, &bytes, &error)) {
        if (error == ENOENT) return SysStatus::Ok();  // nothing was provisioned: defaults apply
        return SysStatus::Failed(DescribeError("can't read the installed settings " + source, error), error);
    }
    const std::string staging = target + ".seed." + std::to_string(getpid());
    if (SysStatus written = ReplaceFile(staging, bytes, 0600); !written) return written;
    SysStatus status = SysStatus::Ok();
    if (link(staging.c_str(), target.c_str()) != 0 && errno != EEXIST)
        status = SysStatus::Failed(DescribeError("can't create the settings file " + target, errno), errno);
    unlink(staging.c_str());
    return status;
}

}  // namespace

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

bool ProgramFolderWritable() {
    const std::string folder = ProgramFolder();
    // The effective user's rights, as opening a file there would be judged.
    return !folder.empty() && faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string SettingsPath() {
    const std::string folder = ProgramFolder();
    if (ProgramFolderWritable()) return folder + kSettingsFileName;
    const std::string user_folder = UserConfigFolder();
    if (user_folder.empty()) {
        LOG(ERROR) << "the program folder " << folder
                   << " is not writable and no home folder or XDG_CONFIG_HOME is known for the settings";
        return {};
    }
    const std::string path = user_folder + kSettingsFileName;
    if (access(path.c_str(), F_OK) == 0) return path;
    if (SysStatus made = MakeFolders(user_folder, 0700); !made) {
        LOG(ERROR) << "the settings folder cannot be made: " << made.message;
        return path;
    }
    if (!folder.empty()) {
        SysStatus seeded = SeedSettings(folder + kSettingsFileName, path);
        if (!seeded) LOG(ERROR) << "the settings start without the installed ones: " << seeded.message;
    }
    return path;
}

std::string UserConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string UserStateFolder() { return UserFolder("XDG_STATE_HOME", ".local/state"); }

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

SysStatus MakeFolders(const std::string& folder, unsigned mode) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return SysStatus::Failed(DescribeError("can't create folder " + part, errno), errno);
        if (slash == std::string::npos || slash + 1 == folder.size()) return SysStatus::Ok();
    }
}

SysStatus MakePrivateFolder(const std::string& folder) {
    if (SysStatus made = MakeFolders(folder, 0700); !made) return made;
    // Opened without following a link, so that the checks and the narrowing are about the
    // same folder even if someone swaps the name meanwhile.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return SysStatus::Failed(DescribeError("can't open folder " + folder, errno), errno);
    struct stat st;
    SysStatus status = SysStatus::Ok();
    if (fstat(fd, &st) != 0) {
        status = SysStatus::Failed(DescribeError("can't check folder " + folder, errno), errno);
    } else if (st.st_uid != geteuid()) {
        status = SysStatus::Failed(folder + " belongs to another user", EPERM);
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        status = SysStatus::Failed(DescribeError("can't make folder " + folder + " private", errno), errno);
    }
    close(fd);
    return status;
}

}  // namespace parlomo
