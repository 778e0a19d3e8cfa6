/*
 * Converts between UTF-16 text and its narrow escaped form. EscapeWide writes four-digit escapes
 * for units from U+0100 up and copies smaller units as single bytes. UnescapeWide scans byte by
 * byte, collects each run of adjacent escapes into UTF-16 and converts the run as a whole through
 * Utf16ToNarrow, copying every other byte.
 */
#include "app/text/wide_escape.h"

#include <optional>

#include "platform/text_codec.h"

namespace parlomo {
namespace {

constexpr size_t kEscapeLength = 6;  // backslash, "u", four hex digits

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The code unit of a whole escape at `at`, or nothing when there is none.
std::optional<char16_t> EscapeAt(std::string_view text, size_t at) {
    // Checked before any indexing. `at` never passes the end, so the subtraction cannot wrap and a
    // backslash near the end is never read beyond.
    if (text.size() - at < kEscapeLength) return std::nullopt;
    if (text[at] != '\\' || (text[at + 1] != 'u' && text[at + 1] != 'U')) return std::nullopt;
    unsigned unit = 0;
    for (size_t i = at + 2; i < at + kEscapeLength; ++i) {
        auto digit = HexDigit(text[i]);
        if (!digit) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(*digit);
    }
    if (unit == 0) return std::nullopt;
    return static_cast<char16_t>(unit);
}

}  // namespace

std::string EscapeWide(std::u16string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size() * kEscapeLength);
    for (char16_t unit : text) {
        if (unit < 0x100) {
            escaped.push_back(static_cast<char>(unit));
            continue;
        }
        escaped += "\\u";
        // The four nibbles go out high first: 0x4e2d gives 4, e, 2, d for shifts 12, 8, 4, 0.
        for (int shift = 12; shift >= 0; shift -= 4) escaped.push_back(kHex[(unit >> shift) & 0x0F]);
    }
    return escaped;
}

std::string UnescapeWide(std::string_view escaped) {
    std::string text;
    text.reserve(escaped.size());
    size_t at = 0;
    while (at < escaped.size()) {
        std::u16string units;
        // Adjacent escapes are gathered before converting, so both halves of a surrogate pair
        // reach Utf16ToNarrow together.
        while (auto unit = EscapeAt(escaped, at)) {
            units.push_back(*unit);
            at += kEscapeLength;
        }
        if (!units.empty()) {
            text += Utf16ToNarrow(units);
            continue;
        }
        text.push_back(escaped[at]);
        ++at;
    }
    return text;
}

}  // namespace parlomo
