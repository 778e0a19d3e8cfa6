#include "platform/posix/posix_shell_open.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text_codec.h"

extern char** environ;

namespace parlomo {
namespace {

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
bool HasUrlScheme(const std::string& target) {
    auto colon = target.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(target[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = target[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// `name` looked up on PATH, or "" when no executable of that name exists there. Unlike a
// shell, entries that are not absolute (an empty one or "." means the current folder) are
// skipped: whoever can write into the folder we run in must not choose what we start.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string candidate = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!candidate.empty() && candidate[0] == '/') {
            candidate.push_back('/');
            candidate.append(name);
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

// Starts `program` with `argv` in a new session and returns once it runs (or could not be
// started). A short-lived middle process forks it and exits, so that it belongs to init
// and never becomes our zombie. An exec failure comes back through a close-on-exec pipe:
// end of file means the exec worked.
SysStatus SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return SysStatus::Failed(DescribeError("can't start " + program, errno), errno);

    // Only async-signal-safe calls between fork and exec: other threads may hold locks.
    pid_t middle = fork();
    if (middle < 0) {
        int error = errno;
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return SysStatus::Failed(DescribeError("can't start " + program, error), error);
    }
    if (middle == 0) {
        close(pipe_fds[0]);
        pid_t child = fork();
        if (child < 0) {
            int error = errno;
            (void)!write(pipe_fds[1], &error, sizeof error);
            _exit(1);
        }
        if (child == 0) {
            setsid();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(program.c_str(), argv.data(), environ);
            int error = errno;
            (void)!write(pipe_fds[1], &error, sizeof error);
            _exit(127);
        }
        _exit(0);
    }
    close(pipe_fds[1]);
    int status;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t n;
    do {
        n = read(pipe_fds[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    close(pipe_fds[0]);
    if (n == static_cast<ssize_t>(sizeof exec_error))
        return SysStatus::Failed(DescribeError("can't run " + program, exec_error), exec_error);
    return SysStatus::Ok();
}

}  // namespace

std::unique_ptr<ShellOpen> MakeShellOpen() { return std::make_unique<PosixShellOpen>(); }

PosixShellOpen::PosixShellOpen(std::string opener) : opener_(std::move(opener)) {}

SysStatus PosixShellOpen::Open(const std::string& target, const std::vector<std::string>& args) {
    if (target.empty()) return SysStatus::Failed("nothing to open", EINVAL);
    if (target.find('\0') != std::string::npos) return SysStatus::Failed("target holds a NUL", EINVAL);

    // An address is never a file: a file that happens to be called "https:..." in the
    // current folder must not be run in its place.
    if (HasUrlScheme(target)) return OpenWithOpener(target);

    std::vector<std::string> argv{target};
    argv.insert(argv.end(), args.begin(), args.end());
    if (target.find('/') == std::string::npos) {
        const std::string found = FindOnPath(target);
        if (found.empty())
            return SysStatus::Failed(DescribeError("can't open " + target + ": no program of that name on PATH", ENOENT),
                                     ENOENT);
        return SpawnDetached(found, argv);
    }
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        const int error = errno;
        return SysStatus::Failed(DescribeError("can't open " + target, error), error);
    }
    if (IsExecutableFile(target)) return SpawnDetached(target, argv);
    return OpenWithOpener(target[0] == '-' ? "./" + target : target);
}

SysStatus PosixShellOpen::OpenWithOpener(const std::string& target) {
    std::string opener = opener_.find('/') == std::string::npos ? FindOnPath(opener_) : opener_;
    if (opener.empty())
        return SysStatus::Failed(DescribeError("can't open " + target + " without " + opener_, ENOENT), ENOENT);
    return SpawnDetached(opener, {opener_, target});
}

}  // namespace parlomo
