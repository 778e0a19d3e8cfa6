/*
 * Runs test programs as child processes. ChildProcess forks into a new process group with input
 * from /dev/null and both outputs to a file, and a close-on-exec pipe reports a failed chdir or
 * exec so the constructor throws. wait, running and stop then poll the pid, decode the status once
 * it is reaped and cache it. RunAndCapture instead blocks, feeding optional input text and
 * collecting standard output through pipes.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

// Keeps each inherited NAME=value whose NAME no entry of `extra` sets, then appends `extra`, so an
// overridden variable appears only once, with its new value.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra) {
            if (x.substr(0, x.find('=')) == name) replaced = true;
        }
        if (!replaced) merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// Gives a shell-style code: the exit code as is, death by a signal as 128 plus its number
// (SIGTERM, 15, gives 143), anything else -1.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& output_file, const std::string& working_dir) {
    if (argv.empty()) throw std::runtime_error("ChildProcess: empty argument vector");
    std::vector<std::string> envs = MergedEnvironment(env);
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    // Everything opened here is close-on-exec; dup2 places copies without that flag on 0, 1 and 2,
    // so the child keeps only those. An empty name sends output to /dev/null.
    int out = open(output_file.empty() ? "/dev/null" : output_file.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("ChildProcess: cannot open " + output_file + ": " + strerror(errno));
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        close(out);
        throw std::runtime_error(std::string("ChildProcess: pipe: ") + strerror(errno));
    }
    pid_ = fork();
    if (pid_ == 0) {
        // A group of its own lets stop signal the child and whatever it starts through kill(-pid).
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out, 1);
        dup2(out, 2);
        // The pipe carries which step failed and its errno; exec closes it on success.
        int failure[2] = {0, 0};
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
            failure[0] = 1;
        } else {
            execvpe(cargv[0], cargv.data(), cenv.data());
            failure[0] = 2;
        }
        failure[1] = errno;
        (void)!write(ready[1], failure, sizeof failure);
        _exit(127);
    }
    // Saved at once, since the close calls below may change errno.
    int fork_error = errno;
    close(out);
    // The parent's write end must close first, or read would not see end of file after a
    // successful exec.
    close(ready[1]);
    int failure[2] = {0, 0};
    ssize_t n = pid_ > 0 ? read(ready[0], failure, sizeof failure) : 0;
    close(ready[0]);
    if (pid_ < 0 || n > 0) {
        const int err = pid_ < 0 ? fork_error : failure[1];
        // Reaps the failed child before throwing, so it does not linger.
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
        const std::string step = failure[0] == 1 ? "cannot enter " + working_dir + " for " : "cannot start ";
        throw std::runtime_error("ChildProcess: " + step + argv[0] + ": " + strerror(err));
    }
}

ChildProcess::~ChildProcess() { stop(); }

// A zero timeout makes wait poll once; -1 with a live pid means still running.
bool ChildProcess::running() { return wait(std::chrono::milliseconds(0)) == -1 && pid_ > 0; }

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = DecodeStatus(status);
            pid_ = -1;
            return status_;
        }
        // On a waitpid error tracking ends and the earlier status_ is returned.
        if (r < 0) {
            pid_ = -1;
            return status_;
        }
        // Polls every 10 ms; -1 at the deadline leaves the child tracked.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ChildProcess::stop() {
    if (pid_ <= 0) return status_;
    // Signals the group and the process, and moves to SIGKILL if it has not exited within 3
    // seconds.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    if (wait(std::chrono::milliseconds(3000)) != -1) return status_;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    return wait(std::chrono::milliseconds(5000));
}

std::string RunAndCapture(const std::vector<std::string>& argv, int* status, const std::string& stdin_text) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("RunAndCapture: pipe: ") + strerror(errno));
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    if (!stdin_text.empty()) (void)!write(in[1], stdin_text.data(), stdin_text.size());
    // Closing the write end gives the child end of file on its input.
    close(in[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    // A program that cannot be executed exits 127; `status` may be null.
    waitpid(pid, &st, 0);
    if (status) *status = DecodeStatus(st);
    return text;
}

}  // namespace testsupport
