/*
 * Turns SIGTERM and SIGINT into a byte on a self-pipe. The handler only calls write, so a poll
 * loop or a blocking read can notice the stop outside the handler. RequestStop writes the same
 * byte from ordinary code.
 */
#include "outside/stand_in/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace standin {
namespace {

int stop_pipe[2] = {-1, -1};

void OnStopSignal(int) {
    // Restored afterwards so the interrupted code sees its own errno.
    const int saved = errno;
    char byte = 1;
    (void)!write(stop_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool InstallStopSignals(std::string* error) {
    if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
    return true;
}

int StopSignalFd() { return stop_pipe[0]; }

void WaitForStop() {
    char byte;
    // Retries only on EINTR; one byte read, or any other error, ends the wait.
    while (read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

void RequestStop() { OnStopSignal(0); }

}  // namespace standin
