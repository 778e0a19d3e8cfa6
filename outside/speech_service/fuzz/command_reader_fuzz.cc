// libFuzzer target for the command reader and the command parser: whatever a client sends,
// in whatever pieces, the reader ends with one of its outcomes and the parser answers a
// command or a reason, never a crash.
// The first byte picks how the bytes arrive:
//   bits 0-1: the command limit, 8, 32, 1024 or 4096 bytes;
//   bit 2:    the client keeps its end open (the reader ends on the quiet pause) instead of
//             closing it after the last byte;
//   bits 3-7: the size of the pieces the bytes are written in, 1 to 32 (all at once when 0).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/speech_service/command.h"
#include "outside/speech_service/command_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    speech::ConnectionLimits limits;
    constexpr size_t kLimits[] = {8, 32, 1024, 4096};
    limits.max_command_bytes = kLimits[options & 3];
    limits.quiet = std::chrono::milliseconds(1);
    limits.read_timeout = std::chrono::milliseconds(20);
    const bool keep_open = (options & 4) != 0;
    const size_t piece = options >> 3;

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    // Everything is written before reading, on one thread: the writing end must never wait.
    // Each piece costs the socket far more buffer than its bytes, so thousands of one-byte
    // pieces can fill it; the bytes sent until then are the client's whole message.
    if (fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK) != 0) {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    size_t at = 0;
    while (at < input.size()) {
        const size_t count = piece == 0 ? input.size() - at : std::min(piece, input.size() - at);
        const ssize_t n = send(ends[1], input.data() + at, count, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    const std::string_view sent = input.substr(0, at);
    if (!keep_open) close(ends[1]);
    speech::ReadResult read = speech::ReadCommandText(ends[0], limits);
    close(ends[0]);
    if (keep_open) close(ends[1]);

    // What was read is what was sent, from its start, and never far past the limit.
    if (read.bytes.size() > sent.size() || sent.substr(0, read.bytes.size()) != read.bytes) __builtin_trap();
    if (read.bytes.size() > limits.max_command_bytes + 1) __builtin_trap();
    switch (read.end) {
    case speech::ReadEnd::kWhole:
        if (!speech::IsWholeCommand(read.bytes)) __builtin_trap();
        break;
    case speech::ReadEnd::kOversized:
        if (read.bytes.size() <= limits.max_command_bytes) __builtin_trap();
        break;
    case speech::ReadEnd::kError:
        if (read.error.empty()) __builtin_trap();
        break;
    case speech::ReadEnd::kSilent:
        if (!read.bytes.empty()) __builtin_trap();
        break;
    case speech::ReadEnd::kQuiet:
    case speech::ReadEnd::kClosed:
        break;
    }

    // The parser on the bytes as read and on the whole input: a command, or a reason.
    for (std::string_view text : {std::string_view(read.bytes), input}) {
        std::string why;
        std::optional<speech::Command> command = speech::ParseCommand(text, &why);
        if (command.has_value() == !why.empty()) __builtin_trap();
        if (command && command->kind == speech::CommandKind::kStop && command->token.empty()) __builtin_trap();
        const std::string described = speech::DescribeBytes(text);
        // Printable ASCII only, at most four characters a byte plus the "..." mark.
        if (described.size() > 80 * 4 + 3) __builtin_trap();
        for (char c : described)
            if (c < 0x20 || c >= 0x7f) __builtin_trap();
    }
    return 0;
}
