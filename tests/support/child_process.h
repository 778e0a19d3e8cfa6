#pragma once
// A child program started from a test with an argument vector (no shell), its standard
// output captured to a file, and killed when the object goes away.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Starts argv[0] (looked up on PATH when it has no slash). `env` entries "NAME=value"
    // are added to (or replace in) this process's environment. Standard output and
    // standard error go to `output_file` when given, else to /dev/null. The child runs in
    // `working_dir` when given, else in this process's working directory.
    // Throws std::runtime_error when the program cannot be started or the child cannot
    // enter `working_dir`.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& env = {},
                 const std::string& output_file = {},
                 const std::string& working_dir = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the child to end on its own; returns its exit status (128 + signal when
    // killed), or -1 when it is still running after `timeout`.
    int wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after a short grace; returns the exit status.
    int stop();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a program to its end and returns what it printed on standard output; `status`
// receives its exit status. Throws std::runtime_error when it cannot be started.
std::string RunAndCapture(const std::vector<std::string>& argv, int* status = nullptr,
                          const std::string& stdin_text = {});

}  // namespace testsupport
