/*
 * Parsers that turn attribute text into typed values. Trim strips spaces and tabs. ParseNumber
 * wraps std::from_chars and requires the whole text to be one number. SplitCommas cuts exactly N
 * parts for ParseRect and ParseSize. Each parser writes `out` only on success and returns false
 * otherwise, leaving it unchanged. BadAttributeValue fills in the error text and also returns
 * false, so callers can return its result directly.
 */
#include "ui/attribute_values.h"

#include <charconv>

namespace ui {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

template <typename T>
bool ParseNumber(std::string_view s, T& out, int base = 10) {
    s = Trim(s);
    // std::from_chars does not accept a leading '+', so it is removed here. Trimming here also
    // lets parts such as " 2" from a split parse.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The number must end exactly where the text ends, so "12px" fails. A value outside T fails
    // through result_out_of_range.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = value;
    return true;
}

// Splits "a,b,c,d" into exactly `count` parts.
template <int count>
bool SplitCommas(std::string_view s, std::string_view (&parts)[count]) {
    for (int i = 0; i < count; ++i) {
        auto comma = s.find(',');
        // The last part must contain no comma, so "1,2,3" split into two parts fails. An empty
        // part passes here but is rejected later by ParseNumber.
        if (i == count - 1) {
            if (comma != std::string_view::npos) return false;
            parts[i] = s;
        } else {
            if (comma == std::string_view::npos) return false;
            parts[i] = s.substr(0, comma);
            s.remove_prefix(comma + 1);
        }
    }
    return true;
}

}  // namespace

bool ParseColor(std::string_view value, std::uint32_t& out) {
    value = Trim(value);
    if (value.starts_with('#')) {
        value.remove_prefix(1);
    } else if (value.starts_with("0x") || value.starts_with("0X")) {
        value.remove_prefix(2);
    } else {
        return false;
    }
    // The check for exactly 6 or 8 hex digits runs before ParseNumber, which would also accept
    // spaces or a '+', as in "#+12345".
    if (value.size() != 6 && value.size() != 8) return false;
    for (char c : value) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    std::uint32_t color = 0;
    if (!ParseNumber(value, color, 16)) return false;
    // Six digits get 0xFF in the top byte: "#336699" becomes 0xFF336699. Eight digits are taken as
    // written, so the first two form the top byte.
    if (value.size() == 6) color |= 0xFF000000u;
    out = color;
    return true;
}

bool ParseBool(std::string_view value, bool& out) {
    value = Trim(value);
    // Only these four spellings are accepted, and case matters.
    if (value == "true" || value == "1") {
        out = true;
        return true;
    }
    if (value == "false" || value == "0") {
        out = false;
        return true;
    }
    return false;
}

bool ParseInt(std::string_view value, std::int64_t& out) { return ParseNumber(value, out); }

bool ParseLength(std::string_view value, int& out) {
    int v = 0;
    // A length must lie between 0 and 100000 inclusive.
    if (!ParseNumber(value, v) || v < 0 || v > 100000) return false;
    out = v;
    return true;
}

bool ParseRect(std::string_view value, Rect& out) {
    std::string_view parts[4];
    if (!SplitCommas(value, parts)) return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        // Each of the four numbers must lie within ±100000. For example, "0, 0, 640, 480" gives
        // Rect{0, 0, 640, 480}.
        if (!ParseNumber(parts[i], v[i]) || v[i] < -100000 || v[i] > 100000) return false;
    }
    out = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(std::string_view value, Size& out) {
    std::string_view parts[2];
    Size s;
    // Both parts must be valid lengths, so "-1,5" fails and `out` is left as it was.
    if (!SplitCommas(value, parts) || !ParseLength(parts[0], s.cx) || !ParseLength(parts[1], s.cy)) {
        return false;
    }
    out = s;
    return true;
}

bool BadAttributeValue(std::string_view name, std::string_view value, std::string* error) {
    // `error` may be null. The call then only returns false.
    if (error) {
        *error = "bad value \"" + std::string(value) + "\" for attribute \"" + std::string(name) + "\"";
    }
    return false;
}

}  // namespace ui
