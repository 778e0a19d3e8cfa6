/*
 * Runs a child through posix_spawnp with three close-on-exec pipes. One poll loop writes the input
 * without blocking and reads stdout and stderr until both close, the output exceeds max_output, or
 * the deadline passes. Then waitpid is polled within the same deadline; on time-out or overflow
 * the child's whole process group is killed and reaped. Fd owns each descriptor, so every early
 * return closes what was opened. SigpipeBlock covers the feeding loop so that writing to a child
 * that stopped reading fails with EPIPE instead of raising SIGPIPE.
 */
#include "outside/web_services/child_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

// The child gets this process's environment unchanged.
extern char** environ;

namespace web {
namespace {

// Owns one descriptor, with -1 meaning none; reset can be called any number of times.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Lets pipe2 store straight into the descriptor; any descriptor held before is not closed.
    int* out() { return &fd_; }

private:
    int fd_ = -1;
};

// Both ends close on exec, so children started by other threads at the same time never
// hold our ends open (which would keep us from seeing the end of the output).
bool MakePipe(Fd* read_end, Fd* write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    *read_end->out() = fds[0];
    *write_end->out() = fds[1];
    return true;
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end the whole
// server. Blocked on this thread while it feeds the child; a SIGPIPE raised meanwhile is
// taken back before the mask is restored (unless one was pending before).
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending stays for the restored mask to deliver; only ones raised while
        // blocked are drained.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeBlock() {
        if (!was_pending_) {
            const timespec now{0, 0};
            // A zero timeout makes sigtimedwait a non-blocking check that consumes each SIGPIPE
            // raised meanwhile.
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_, old_;
    bool was_pending_ = false;
};

std::string Errno(const char* what, int code) { return std::string(what) + ": " + std::strerror(code); }

int StatusOf(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    // A child killed by SIGKILL (9) reports 137, as a shell would.
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     std::chrono::milliseconds limit, size_t max_output) {
    ChildResult result;
    if (argv.empty()) {
        result.cause = "no program given";
        return result;
    }
    // One deadline covers feeding, reading and waiting for exit together.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Fd in_read, in_write, out_read, out_write, err_read, err_write;
    if (!MakePipe(&in_read, &in_write) || !MakePipe(&out_read, &out_write) || !MakePipe(&err_read, &err_write)) {
        result.cause = Errno("pipe", errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a time-out kills the whole pipeline; the default SIGPIPE
    // back, since this server ignores it and a pipeline stage relies on it to stop.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    // Group 0 makes the child's pid its group id, which kill(-pid) reaches later.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence Errno(..., spawned)
    // below.
    int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        result.cause = Errno(("cannot start " + argv[0]).c_str(), spawned);
        return result;
    }
    // The parent drops the child's ends, so stdout and stderr read end of file once the child and
    // its descendants close them.
    in_read.reset();
    out_write.reset();
    err_write.reset();
    // Non-blocking, so a large input never stalls the loop while the child waits for its output to
    // be read.
    fcntl(in_write.get(), F_SETFL, O_NONBLOCK);
    SigpipeBlock no_sigpipe;

    size_t written = 0;
    // Empty input closes stdin at once, giving the child end of file.
    if (input.empty()) in_write.reset();
    bool out_open = true, err_open = true, over = false, late = false;
    char buffer[8192];
    while ((out_open || err_open) && !over) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        int out_at = -1, err_at = -1, in_at = -1;
        if (out_open) fds[out_at = count++] = {out_read.get(), POLLIN, 0};
        if (err_open) fds[err_at = count++] = {err_read.get(), POLLIN, 0};
        // Only descriptors still open join the poll set; each *_at index records its slot, or -1
        // when absent.
        if (in_write.get() >= 0) fds[in_at = count++] = {in_write.get(), POLLOUT, 0};
        int ready = poll(fds, count, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            result.cause = Errno("poll", errno);
            over = true;
            break;
        }
        // An interrupted poll or a poll time-out goes back to check the deadline.
        if (ready <= 0) continue;
        auto drain = [&](int at, Fd& fd, std::string& into, bool& open) {
            if (at < 0 || fds[at].revents == 0) return;
            ssize_t n = read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, static_cast<size_t>(n));
                // Each stream is bounded on its own: with max_output 1048576, a read that takes
                // output to 1048577 bytes ends the loop, and the bytes read stay in the result.
                if (into.size() > max_output) {
                    result.cause = argv[0] + " wrote more than " + std::to_string(max_output) + " bytes";
                    over = true;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                open = false;
                fd.reset();
            }
        };
        drain(out_at, out_read, result.output, out_open);
        drain(err_at, err_read, result.error_output, err_open);
        if (in_at >= 0 && fds[in_at].revents != 0) {
            // POLLERR/POLLHUP: the child no longer reads; what it wrote still counts.
            ssize_t n = (fds[in_at].revents & POLLOUT) != 0
                            ? write(in_write.get(), input.data() + written, input.size() - written)
                            : -1;
            // Writes may be partial: if 65536 of 100000 bytes are taken, the next POLLOUT sends
            // from offset 65536.
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size() ||
                (fds[in_at].revents & (POLLERR | POLLHUP)) != 0)
                in_write.reset();
        }
    }
    // Closes stdin too when the loop ended before all input was written.
    in_write.reset();

    // The output has ended; the child normally exits right after. Wait for it within the
    // limit, then end the group.
    int wait_status = 0;
    pid_t waited = 0;
    // WNOHANG every 2 ms keeps the deadline in force for a child that closed its output but keeps
    // running.
    while (!late && !over) {
        waited = waitpid(pid, &wait_status, WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            late = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (late || over) {
        // The negative pid signals the group made at spawn; the blocking waitpid then reaps the
        // child.
        kill(-pid, SIGKILL);
        while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        // Overflow is reported as kFailed, with the cause set in drain.
        result.outcome = late ? ChildOutcome::kTimedOut : ChildOutcome::kFailed;
        if (late) result.cause = argv[0] + " did not finish within " + std::to_string(limit.count()) + " ms";
        return result;
    }
    // waitpid failed with an error other than EINTR; the outcome stays kFailed.
    if (waited != pid) {
        result.cause = Errno("waitpid", errno);
        return result;
    }
    result.outcome = ChildOutcome::kExited;
    result.exit_status = StatusOf(wait_status);
    return result;
}

}  // namespace web
