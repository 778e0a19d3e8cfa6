/*
 * Splits the x-task-config text at each comma, trims each piece, cuts it at its first "=" and
 * stores the lower-cased key with the trimmed value; ValueOr then reads that map with a fallback.
 * The map is cleared first and filled piece by piece, so a failed parse leaves the pieces read
 * before the bad one in it.
 */
#include "outside/cloud_service/task_config.h"

#include <cctype>

namespace cloud {
namespace {

// Only space, tab, CR and LF count as blanks here; a form feed or a vertical tab stays part of the
// key or value.
std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool ParseTaskConfig(std::string_view text, TaskConfig* config, std::string* error) {
    config->clear();
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view piece = Trim(text.substr(0, comma));
        // With no comma left, the rest is taken as the last piece and the text becomes empty,
        // which ends the loop; a trailing comma also leaves an empty text, so "a=b," ends cleanly.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (piece.empty()) continue;
        // Only the first "=" splits, so "property=a=b" gets the value "a=b".
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            *error = "task configuration piece without \"=\": \"" + std::string(piece) + "\"";
            return false;
        }
        std::string_view key = Trim(piece.substr(0, equals));
        std::string_view value = Trim(piece.substr(equals + 1));
        if (key.empty() || value.empty()) {
            *error = "task configuration piece with an empty key or value: \"" + std::string(piece) + "\"";
            return false;
        }
        std::string lower(key);
        // Each char is cast to unsigned char before tolower, because a negative char value is
        // outside the range tolower accepts. Only keys are lowered; values keep their case.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        (*config)[lower] = std::string(value);
    }
    return true;
}

std::string ValueOr(const TaskConfig& config, std::string_view key, std::string_view fallback) {
    // The map's std::less<> comparator lets find take the string_view directly, without building a
    // std::string key.
    auto found = config.find(key);
    return std::string(found == config.end() ? fallback : std::string_view(found->second));
}

}  // namespace cloud
