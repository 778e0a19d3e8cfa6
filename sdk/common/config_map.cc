/*
 * Splits a configuration string on commas into trimmed, lower-cased keys and trimmed values, and
 * rebuilds the string from the map. It also offers the lookup, yes-flag and integer readers that
 * are used on the result. Lookups lower-case their key the same way ParseConfig stores keys, so
 * callers may pass mixed case.
 */
#include "sdk/common/config_map.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace kwo {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool ParseConfig(const char* text, ConfigMap* map) {
    // Cleared first, and again on each error below, so a failure leaves an empty map rather than
    // the pieces parsed so far.
    map->clear();
    if (text == nullptr) return true;
    std::string_view rest(text);
    while (true) {
        size_t comma = rest.find(',');
        // substr with npos takes the rest, so the last piece needs no trailing comma. For example,
        // " a = 1 ,, B=x=y" gives {a:"1", b:"x=y"}: the empty middle piece is skipped and only the
        // first '=' splits.
        std::string_view piece = TrimBlanks(rest.substr(0, comma));
        if (!piece.empty()) {
            size_t equals = piece.find('=');
            // Rejects a piece with no '=' or with nothing before or after it, such as "a", "=1" or
            // "a=".
            if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size()) {
                map->clear();
                return false;
            }
            std::string key = ToLowerAscii(TrimBlanks(piece.substr(0, equals)));
            std::string_view value = TrimBlanks(piece.substr(equals + 1));
            if (key.empty() || value.empty()) {
                map->clear();
                return false;
            }
            (*map)[key] = std::string(value);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return true;
}

std::string RebuildConfig(const ConfigMap& map) {
    std::string text;
    for (const auto& [key, value] : map) {
        // Map order is byte-wise key order, so the rebuilt text is sorted by key, not kept in the
        // order written.
        if (!text.empty()) text += ',';
        text += key;
        text += '=';
        text += value;
    }
    return text;
}

const std::string* FindConfigValue(const ConfigMap& map, std::string_view key) {
    auto it = map.find(ToLowerAscii(key));
    return it == map.end() ? nullptr : &it->second;
}

bool ConfigIsYes(const ConfigMap& map, std::string_view key) {
    const std::string* value = FindConfigValue(map, key);
    return value != nullptr && *value == "yes";
}

bool ParseConfigInt(std::string_view text, int* value) {
    if (text.empty()) return false;
    for (char c : text) {
        // Only digits and '-' pass, so "+5", "1.5" and " 5" fail, while "5-3" passes and reads as
        // 5 because strtoll stops at the second '-'.
        if (!(c >= '0' && c <= '9') && c != '-') return false;
    }
    // atoi's reading (leading sign, digits up to the first other character) without its
    // undefined behaviour on overflow.
    std::string copy(text);
    long long read = std::strtoll(copy.c_str(), nullptr, 10);
    // strtoll saturates at the long long limits, so any overlong digit run still ends up clamped
    // to the int range here.
    if (read > INT_MAX) read = INT_MAX;
    if (read < INT_MIN) read = INT_MIN;
    *value = static_cast<int>(read);
    return true;
}

}  // namespace kwo
