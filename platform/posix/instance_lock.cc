#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlomo {
namespace {

// A folder only this user can reach, or "" with `cause` set.
std::string PrivateFolder(SysStatus* cause) {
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

class FlockInstanceLock : public InstanceLock {
public:
    ~FlockInstanceLock() override {
        if (fd_ >= 0) close(fd_);
    }

    InstanceLockResult Acquire(const std::string& name, SysStatus* cause) override {
        SysStatus ignored;
        if (!cause) cause = &ignored;
        *cause = SysStatus::Ok();
        if (fd_ >= 0) return InstanceLockResult::Acquired;
        if (name.empty() || name.find('/') != std::string::npos) {
            *cause = SysStatus::Failed("bad lock name \"" + name + "\"", EINVAL);
            return InstanceLockResult::Failed;
        }
        std::string dir = PrivateFolder(cause);
        if (dir.empty()) return InstanceLockResult::Failed;
        std::string path = dir + "/" + name + ".lock";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *cause = SysStatus::Failed(DescribeError("can't open " + path, errno), errno);
            return InstanceLockResult::Failed;
        }
        int rc;
        do {
            rc = flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                *cause = SysStatus::Failed(name + " is already running", error);
                return InstanceLockResult::AlreadyRunning;
            }
            *cause = SysStatus::Failed(DescribeError("can't lock " + path, error), error);
            return InstanceLockResult::Failed;
        }
        fd_ = fd;
        return InstanceLockResult::Acquired;
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<InstanceLock> MakeInstanceLock() { return std::make_unique<FlockInstanceLock>(); }

}  // namespace parlomo
