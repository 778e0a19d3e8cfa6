/*
 * Checks the statement-level shape of a JSGF text without parsing its rules. Statements splits the
 * text at semicolons that lie outside quotes, tags and comments; quotes and tags are copied
 * through whole, and each comment becomes a blank. CheckJsgfOutline then trims each statement. It
 * requires the first to be the #JSGF header, the second to start with the word grammar, and each
 * later one to start with '<' or 'public <'. Excerpt gives each error a short, printable quote of
 * the statement that failed.
 */
#include "outside/speech_recognizer/jsgf_outline.h"

#include <vector>

namespace speech {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The first bytes of a statement, for a cause a reader can find in their grammar.
std::string Excerpt(std::string_view statement) {
    constexpr size_t kShown = 40;
    std::string shown(statement.substr(0, kShown));
    // Bytes below 0x20 become spaces so a newline in the statement cannot split the error line; a
    // 50-byte statement shows its first 40 bytes and then "...".
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return "\"" + shown + (statement.size() > kShown ? "...\"" : "\"");
}

// The word must be followed by the end, a blank or '<', so "grammar" does not match "grammars" but
// "import" does match "import<other.rule>".
bool StartsWithWord(std::string_view statement, std::string_view word) {
    return statement.starts_with(word) && (statement.size() == word.size() || IsBlank(statement[word.size()]) ||
                                           statement[word.size()] == '<');
}

// Splits at the ";" that end statements, outside quotes, tags and comments; comments
// become a blank. False with the cause when a quote, tag or comment does not end.
bool Statements(std::string_view text, std::vector<std::string>* statements, std::string* rest,
                std::string* error) {
    std::string current;
    size_t at = 0;
    // An escaped byte is copied together with its backslash and cannot end the span, so in "a\"b"
    // the middle quote does not end the token.
    auto closed = [&](char open, char close, const char* what) {
        // Copies from `open` to its `close`; a backslash takes the next byte as it is.
        current += text[at++];
        while (at < text.size() && text[at] != close) {
            if (text[at] == '\\' && at + 1 < text.size()) current += text[at++];
            current += text[at++];
        }
        if (at >= text.size()) {
            *error = std::string("a ") + what + " that does not end (" + open + " without " + close + ")";
            return false;
        }
        current += text[at++];
        return true;
    };
    while (at < text.size()) {
        const char c = text[at];
        // A // comment runs up to the newline, which stays in place and is copied by the next pass
        // of the loop.
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            while (at < text.size() && text[at] != '\n') ++at;
            current += ' ';
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            const size_t end = text.find("*/", at + 2);
            if (end == std::string_view::npos) {
                *error = "a comment that does not end (/* without */)";
                return false;
            }
            at = end + 2;
            current += ' ';
        } else if (c == '"') {
            if (!closed('"', '"', "quoted token")) return false;
        } else if (c == '{') {
            if (!closed('{', '}', "tag")) return false;
        } else if (c == ';') {
            // A ';' inside quotes or tags never reaches this branch, because closed() has already
            // consumed the whole span.
            statements->push_back(std::move(current));
            current.clear();
            ++at;
        } else {
            current += c;
            ++at;
        }
    }
    *rest = std::move(current);
    return true;
}

}  // namespace

bool CheckJsgfOutline(std::string_view text, std::string* error) {
    // A NUL would end the C string that is later handed to the parser, so the parser would see
    // less than was checked here.
    if (text.find('\0') != std::string_view::npos) {
        *error = "the grammar holds a NUL byte";
        return false;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> statements;
    std::string rest;
    if (!Statements(text, &statements, &rest, error)) return false;
    // Whatever follows the last ';' must be blank; "please call me tomorrow" holds no ';' at all,
    // so all of it is rest and is refused here.
    if (!Trim(rest).empty()) {
        *error = "text after the last \";\": " + Excerpt(Trim(rest));
        return false;
    }
    size_t position = 0;
    // Statements are numbered from 1. For a public rule, substr(6) skips the six letters of
    // "public", so "public   <phrase> = ..." passes once trimmed.
    for (const std::string& piece : statements) {
        const std::string_view statement = Trim(piece);
        ++position;
        if (position == 1) {
            if (!statement.starts_with("#JSGF")) {
                *error = "the grammar does not begin with a #JSGF header: " + Excerpt(statement);
                return false;
            }
        } else if (position == 2) {
            if (!StartsWithWord(statement, "grammar")) {
                *error = "the #JSGF header is not followed by the grammar's name: " + Excerpt(statement);
                return false;
            }
        } else if (StartsWithWord(statement, "import")) {
            *error = "the grammar imports other grammars; only self-contained grammars are taken";
            return false;
        } else if (!statement.starts_with("<") &&
                   !(StartsWithWord(statement, "public") && Trim(statement.substr(6)).starts_with("<"))) {
            *error = "statement " + std::to_string(position) + " is not a rule: " + Excerpt(statement);
            return false;
        }
    }
    // Fewer than three statements means there are no rules: zero statements is an empty text, and
    // one or two hold only the header and the name.
    if (position < 3) {
        *error = position == 0 ? "the grammar is empty" : "the grammar has no rules";
        return false;
    }
    return true;
}

}  // namespace speech
