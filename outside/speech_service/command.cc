/*
 * Turns the plain-text commands of clients into Command values and makes raw bytes printable for
 * logs. ParseCommand tries "stop_quick", then "start|code", then "stop|token|code", and treats
 * anything else as a bare language code. Each refusal writes a short reason, but only when the
 * caller passed a string. IsWholeCommand lets the reader stop as soon as the bytes received so far
 * parse.
 */
#include "outside/speech_service/command.h"

#include <algorithm>
#include <cstdio>

#include "outside/speech_service/language_codes.h"

namespace speech {
namespace {

constexpr size_t kMaxTokenDigits = 20;

// Returns false so that checks can end with `return Fail(...)`.
bool Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

bool CheckLanguage(std::string_view code, std::string* why) {
    if (code.empty()) return Fail(why, "missing language code");
    if (!IsKnownLanguageCode(code)) return Fail(why, "unknown language code");
    return true;
}

bool CheckToken(std::string_view token, std::string* why) {
    if (token.empty() || token.size() > kMaxTokenDigits) return Fail(why, "token is not 1 to 20 digits");
    bool digits = std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The token is checked as text and never converted to a number, so 20 digits cannot overflow
    // and leading zeros are kept as sent.
    return digits || Fail(why, "token is not 1 to 20 digits");
}

}  // namespace

std::optional<Command> ParseCommand(std::string_view text, std::string* why) {
    if (text.empty()) {
        Fail(why, "empty command");
        return std::nullopt;
    }
    Command command;
    if (text == "stop_quick") {
        command.kind = CommandKind::kStopQuick;
        return command;
    }
    constexpr std::string_view kStart = "start|";
    constexpr std::string_view kStop = "stop|";
    if (text.starts_with(kStart)) {
        std::string_view code = text.substr(kStart.size());
        if (!CheckLanguage(code, why)) return std::nullopt;
        command.kind = CommandKind::kStart;
        command.language = code;
        return command;
    }
    if (text.starts_with(kStop)) {
        std::string_view rest = text.substr(kStop.size());
        size_t bar = rest.find('|');
        // For example "stop|123" has no second bar and so no language.
        if (bar == std::string_view::npos) {
            Fail(why, "stop without language code");
            return std::nullopt;
        }
        std::string_view token = rest.substr(0, bar);
        std::string_view code = rest.substr(bar + 1);
        // The token is checked first, so for "stop|x|zz" the token's reason is the one reported.
        if (!CheckToken(token, why) || !CheckLanguage(code, why)) return std::nullopt;
        command.kind = CommandKind::kStop;
        command.token = token;
        command.language = code;
        return command;
    }
    // When the text is not a known code either, the language reason is replaced, because the text
    // matched none of the verbs.
    if (!CheckLanguage(text, why)) {
        if (why) *why = "unknown command";
        return std::nullopt;
    }
    command.kind = CommandKind::kSetLanguage;
    command.language = text;
    return command;
}

bool IsWholeCommand(std::string_view text) { return ParseCommand(text).has_value(); }

std::string DescribeBytes(std::string_view bytes, size_t max_bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < max_bytes; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // Backslash is escaped too, so a literal "\x41" in the input cannot pass for an escaped
        // byte. A newline, for example, becomes "\x0a".
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > max_bytes) out += "...";
    return out;
}

}  // namespace speech
