/*
 * Opens, checks, reads and starts an installer through one file descriptor. OpenInstaller vets the
 * opened file with fstat (type, owner, write bits, link count, size) and hands it over as an
 * OpenFile. ReadInstaller reads that descriptor by offset, and StartOpenFile runs the same
 * descriptor with fexecve in a detached grandchild. FolderSafeForRoot separately walks a resolved
 * folder up to / and checks ownership and write bits at each level.
 */
#include "app/housekeeping/installer_file.h"

#include "platform/current_user.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

// The process environment, passed unchanged to the installer by fexecve.
extern char** environ;

namespace parlomo {

OpenFile::~OpenFile() {
    if (fd_ >= 0) close(fd_);
}

// The descriptor held now is closed before taking over the other's, and the source is left at -1,
// so only one object closes any descriptor. Self-assignment changes nothing.
OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SysStatus OpenInstaller(const std::string& path, off_t max_bytes, OpenFile* file) {
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link. Every check
    // below runs on this descriptor, not on the path, so the checks describe the very file later
    // read and run.
    OpenFile opened(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (opened.get() < 0) return SysStatus::Failed(DescribeError("cannot open " + path, errno), errno);
    struct stat st {};
    if (fstat(opened.get(), &st) != 0) return SysStatus::Failed(DescribeError("cannot look at " + path, errno), errno);
    if (!S_ISREG(st.st_mode)) return SysStatus::Failed(path + " is not a regular file", EINVAL);
    if (st.st_uid != CurrentUserId())
        return SysStatus::Failed(path + " belongs to user " + std::to_string(st.st_uid), EPERM);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return SysStatus::Failed(path + " can be written by others", EPERM);
    // A link count other than 1 means the same content is also reachable under another name.
    if (st.st_nlink != 1) return SysStatus::Failed(path + " has other names", EPERM);
    if (st.st_size > max_bytes)
        return SysStatus::Failed(path + " is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    *file = std::move(opened);
    return SysStatus::Ok();
}

SysStatus ReadInstaller(const OpenFile& file, std::string* content) {
    struct stat st {};
    if (fstat(file.get(), &st) != 0)
        return SysStatus::Failed(DescribeError("cannot look at the installer", errno), errno);
    content->clear();
    // The fstat size only reserves room. Reading goes on until pread returns 0, so the loop reads
    // to the file's end whatever its length is by then.
    content->reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // pread takes an explicit offset and leaves the descriptor's own position untouched. EINTR
        // retries the same offset.
        ssize_t n = pread(file.get(), buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SysStatus::Failed(DescribeError("cannot read the installer", errno), errno);
        if (n == 0) break;
        content->append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return SysStatus::Ok();
}

SysStatus FolderSafeForRoot(const std::string& folder) {
    // realpath resolves links and dot components, so the walk below sees the real folders. Its
    // result is allocated with malloc, hence std::free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
    if (!real) return SysStatus::Failed(DescribeError("cannot resolve " + folder, errno), errno);
    std::string path = real.get();
    bool innermost = true;
    for (;;) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            return SysStatus::Failed(DescribeError("cannot look at " + path, errno), errno);
        if (!S_ISDIR(st.st_mode)) return SysStatus::Failed(path + " is not a folder", ENOTDIR);
        if (st.st_uid != 0) return SysStatus::Failed(path + " belongs to user " + std::to_string(st.st_uid), EPERM);
        const bool others_write = st.st_mode & (S_IWGRP | S_IWOTH);
        // Example: /tmp owned by root with mode 1777 is writable by all but sticky, so it passes
        // as a folder above, yet it fails as the innermost folder.
        if (others_write && (innermost || !(st.st_mode & S_ISVTX)))
            return SysStatus::Failed(path + " can be written by other users", EPERM);
        if (path == "/") return SysStatus::Ok();
        innermost = false;
        const size_t slash = path.find_last_of('/');
        // Steps to the parent: "/opt/app" becomes "/opt", and "/opt" becomes "/" because its last
        // slash is at index 0.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// A short-lived middle process forks the installer and exits, so that the installer
// belongs to init and outlives the program. An exec failure comes back through a
// close-on-exec pipe: end of file means the exec worked.
SysStatus StartOpenFile(const OpenFile& file, const std::vector<std::string>& args) {
    // S_IRWXU gives the owner read, write and execute and others nothing. fchmod acts on the
    // descriptor, so no path lookup happens.
    if (fchmod(file.get(), S_IRWXU) != 0)
        return SysStatus::Failed(DescribeError("cannot make the installer executable", errno), errno);
    // argv points into the strings of `args` and ends with the null entry that the exec family
    // requires.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The pipe is close-on-exec: a successful fexecve closes the write end unwritten, while a
    // failed fork or exec writes its errno into it.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return SysStatus::Failed(DescribeError("cannot start the installer", errno), errno);
    const int fd = file.get();
    // Only async-signal-safe calls between fork and exec: other threads may hold locks.
    pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return SysStatus::Failed(DescribeError("cannot start the installer", error), error);
    }
    if (middle == 0) {
        close(pipe_fds[0]);
        // The middle process forks the installer and exits at once, so the installer is reparented
        // instead of remaining a child of this program.
        pid_t child = fork();
        if (child < 0) {
            int error = errno;
            (void)!write(pipe_fds[1], &error, sizeof error);
            _exit(1);
        }
        if (child == 0) {
            // setsid gives the installer its own session. The signal mask, inherited from the
            // forking thread, is cleared so the installer starts with no signals blocked.
            setsid();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // A script's interpreter reads it through /dev/fd/N, which must stay open.
            fcntl(fd, F_SETFD, 0);
            fexecve(fd, argv.data(), environ);
            int error = errno;
            (void)!write(pipe_fds[1], &error, sizeof error);
            _exit(127);
        }
        _exit(0);
    }
    close(pipe_fds[1]);
    int status;
    // Reaps the middle process, retrying on EINTR. The middle process exits right after its fork,
    // so the wait is short.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t n;
    // The read returns once every write end is closed or data arrives. The parent's end was closed
    // above, the middle's end goes with its exit, and the installer's end goes on exec. A full int
    // means an errno was sent; 0 bytes means the exec worked.
    do {
        n = read(pipe_fds[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    close(pipe_fds[0]);
    if (n == static_cast<ssize_t>(sizeof exec_error))
        return SysStatus::Failed(DescribeError("cannot run the installer", exec_error), exec_error);
    return SysStatus::Ok();
}

}  // namespace parlomo
