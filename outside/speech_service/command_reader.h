#pragma once
// Reading one command from a connection. Clients send the command in one piece with no
// terminator and never half-close, so the end is decided here: the text forms a whole
// command, the peer closes, or the peer goes quiet for a moment after sending something.
#include <chrono>
#include <cstddef>
#include <string>

namespace speech {

struct ConnectionLimits {
    size_t max_command_bytes = 1024;                   // more is refused unread
    std::chrono::milliseconds quiet{150};              // pause that ends an incomplete command
    std::chrono::milliseconds read_timeout{5000};      // whole read, so silent clients go away
    int max_connections = 32;                          // served at once; more are closed at once
};

enum class ReadEnd {
    kWhole,      // the bytes form a whole command
    kQuiet,      // the peer paused (or the read time ran out) after sending something
    kClosed,     // the peer closed; the bytes are what it sent, maybe nothing
    kSilent,     // nothing arrived within the read time
    kOversized,  // more than max_command_bytes arrived
    kError,      // the socket failed; `error` says how
};

struct ReadResult {
    ReadEnd end = ReadEnd::kError;
    std::string bytes;
    std::string error;
};

ReadResult ReadCommandText(int fd, const ConnectionLimits& limits);

}  // namespace speech
