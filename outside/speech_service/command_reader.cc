/*
 * Reads one command from a socket with poll and recv. The read ends when the bytes parse as a
 * whole command, the peer closes, the peer pauses after sending something, the total read time
 * runs out, or the text exceeds the limit.
 */
#include "outside/speech_service/command_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "outside/speech_service/command.h"

namespace speech {

ReadResult ReadCommandText(int fd, const ConnectionLimits& limits) {
    using Clock = std::chrono::steady_clock;
    ReadResult result;
    const auto deadline = Clock::now() + limits.read_timeout;
    char chunk[512];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Before the first byte arrives, the reader waits for all the remaining time. After that
        // each wait is capped at limits.quiet, so with 150 ms a client that sends "sta" and stops
        // ends the read 150 ms later as kQuiet.
        auto wait = result.bytes.empty() ? left : std::min(left, limits.quiet);
        if (wait.count() <= 0) {
            result.end = result.bytes.empty() ? ReadEnd::kSilent : ReadEnd::kQuiet;
            return result;
        }
        pollfd entry{fd, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(wait.count()));
        if (ready < 0) {
            // On EINTR the loop restarts and recomputes the wait from the fixed deadline, so
            // interruptions cannot extend the read.
            if (errno == EINTR) continue;
            result.end = ReadEnd::kError;
            result.error = std::string("poll: ") + std::strerror(errno);
            return result;
        }
        if (ready == 0) {
            result.end = result.bytes.empty() ? ReadEnd::kSilent : ReadEnd::kQuiet;
            return result;
        }
        // One byte beyond the limit is enough to know the command is too long.
        size_t room = limits.max_command_bytes + 1 - result.bytes.size();
        ssize_t got = recv(fd, chunk, std::min(room, sizeof chunk), 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            result.end = ReadEnd::kError;
            result.error = std::string("recv: ") + std::strerror(errno);
            return result;
        }
        if (got == 0) {
            result.end = ReadEnd::kClosed;
            return result;
        }
        result.bytes.append(chunk, static_cast<size_t>(got));
        if (result.bytes.size() > limits.max_command_bytes) {
            result.end = ReadEnd::kOversized;
            return result;
        }
        // Checked after every chunk, so a command that arrives in one piece ends the read at once
        // instead of waiting out the pause.
        if (IsWholeCommand(result.bytes)) {
            result.end = ReadEnd::kWhole;
            return result;
        }
    }
}

}  // namespace speech
