#pragma once
// Runs a program with an argument vector (never through a shell), feeds it text on its
// standard input and collects its standard output, within a time limit. The child and
// everything it starts form a process group of their own, so a time-out ends the whole
// pipeline, not just its first program. Safe to call from several threads at once.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace web {

enum class ChildOutcome {
    kExited,    // ended on its own; see exit_status
    kTimedOut,  // still running at the limit; killed
    kFailed,    // could not be started, or wrote more than allowed (killed); see cause
};

struct ChildResult {
    ChildOutcome outcome = ChildOutcome::kFailed;
    int exit_status = -1;      // with kExited: the exit code, or 128 + signal
    std::string output;        // standard output
    std::string error_output;  // standard error, cut at the same bound as the output
    std::string cause;         // with kFailed: why
};

// argv[0] is looked up on PATH when it has no slash.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     std::chrono::milliseconds limit, size_t max_output);

}  // namespace web
