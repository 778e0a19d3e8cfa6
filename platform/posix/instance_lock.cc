/*
 * Implements the instance lock with flock on a file in the user's private runtime folder. The lock
 * lasts as long as the open descriptor in fd_, which the destructor closes.
 */
#include "platform/instance_lock.h"
#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlomo {
namespace {

class FlockInstanceLock : public InstanceLock {
public:
    ~FlockInstanceLock() override {
        if (fd_ >= 0) close(fd_);
    }

    InstanceLockResult Acquire(const std::string& name, SysStatus* cause) override {
        SysStatus ignored;
        if (!cause) cause = &ignored;
        *cause = SysStatus::Ok();
        // Holding a descriptor means holding the lock, so a repeat call reports success without
        // reopening.
        if (fd_ >= 0) return InstanceLockResult::Acquired;
        // A slash would let the name step outside the private folder, and an empty name would
        // leave only ".lock".
        if (name.empty() || name.find('/') != std::string::npos) {
            *cause = SysStatus::Failed("bad lock name \"" + name + "\"", EINVAL);
            return InstanceLockResult::Failed;
        }
        std::string dir = PrivateRuntimeFolder(cause);
        if (dir.empty()) return InstanceLockResult::Failed;
        std::string path = dir + "/" + name + ".lock";
        // O_NOFOLLOW refuses a symbolic link at the lock path, and the 0600 mode applies only when
        // the file is created.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *cause = SysStatus::Failed(DescribeError("can't open " + path, errno), errno);
            return InstanceLockResult::Failed;
        }
        int rc;
        do {
            // LOCK_NB lets a second copy learn at once instead of waiting, and an EINTR retries.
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
