#pragma once
// The commands a client sends, one per connection, as plain text without terminator:
//   "start|<code>"        begin recording in that language
//   "stop|<T>|<code>"     end recording, recognize, answer with T echoed
//   "stop_quick"          end recording and drop it
//   "<code>"              the language the user has chosen
#include <optional>
#include <string>
#include <string_view>

namespace speech {

enum class CommandKind { kStart, kStop, kStopQuick, kSetLanguage };

struct Command {
    CommandKind kind = CommandKind::kStopQuick;
    std::string token;     // stop only: the key-down time exactly as the client wrote it
    std::string language;  // start, stop and set-language
};

// Parses one whole command. Returns nullopt, with the reason in `why` when given, for
// anything else: unknown verbs, unknown language codes, a token that is not 1 to 20
// decimal digits, extra fields, control or non-ASCII bytes.
std::optional<Command> ParseCommand(std::string_view text, std::string* why = nullptr);

// True when `text` already is a whole command, so the reader need not wait for more.
// No valid command is a prefix of another, so stopping here never cuts one short.
bool IsWholeCommand(std::string_view text);

// `bytes` made safe for a log line: printable ASCII kept, everything else as \xNN,
// cut after `max_bytes` with "..." appended.
std::string DescribeBytes(std::string_view bytes, size_t max_bytes = 80);

}  // namespace speech
