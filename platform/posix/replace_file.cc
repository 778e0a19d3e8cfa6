#include "platform/posix/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <glog/logging.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace parlomo {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix.push_back(kChars[generator() % (sizeof kChars - 1)]);
    return suffix;
}

}  // namespace

// The new content is written to a file without a name (O_TMPFILE) where the file system
// allows it, so that a process killed mid-write leaves nothing behind; it gets a hidden
// name in the same folder only for the instant before the rename.
SysStatus ReplaceFile(const std::string& target, const std::string& bytes, mode_t mode) {
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp_name;
    bool named = false;
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // No O_TMPFILE here: fall back to a named temporary file.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            temp_name = dir + "/." + base + "." + RandomSuffix() + ".tmp";
            fd = open(temp_name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return SysStatus::Failed(DescribeError("can't create a file in " + dir, errno), errno);
        named = true;
    }
    auto fail = [&](const std::string& what) {
        int error = errno;
        if (fd >= 0) close(fd);
        if (named) unlink(temp_name.c_str());
        return SysStatus::Failed(DescribeError(what + " " + target, error), error);
    };

    // The mode given to open() was cut by the umask.
    if (fchmod(fd, mode) != 0) return fail("can't set the mode for");
    if (!WriteAll(fd, bytes)) return fail("can't write");
    if (fsync(fd) != 0) return fail("can't flush");
    if (!named) {
        std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 16 && !named; ++attempt) {
            temp_name = dir + "/." + base + "." + RandomSuffix() + ".tmp";
            if (linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, temp_name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named = true;
            else if (errno != EEXIST)
                return fail("can't name the new file for");
        }
        if (!named) return fail("can't name the new file for");
    }
    int close_result = close(fd);
    fd = -1;
    if (close_result != 0) return fail("can't close the new file for");
    if (rename(temp_name.c_str(), target.c_str()) != 0) return fail("can't replace");

    // The rename itself must reach the disk for the new file to survive a power loss.
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        if (fsync(dir_fd) != 0) PLOG(WARNING) << "can't flush folder " << dir;
        close(dir_fd);
    }
    return SysStatus::Ok();
}

}  // namespace parlomo
