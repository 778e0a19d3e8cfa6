/*
 * Converts bytes to and from %XX escapes. Encoding keeps only ASCII letters and digits; decoding
 * accepts either hex case and rejects a truncated or non-hex escape.
 */
#include "outside/cloud_service/percent_text.h"

namespace cloud {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    // Read as unsigned so that c >> 4 indexes 0..15 for bytes above 127; a space becomes "%20".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

bool PercentDecode(std::string_view text, std::string* decoded, std::string* error) {
    decoded->clear();
    decoded->reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            *decoded += text[at];
            continue;
        }
        // Bounds are checked before reading, so "%4" at the end of the text yields -1 and the
        // error instead of reading past it.
        const int high = at + 1 < text.size() ? HexValue(text[at + 1]) : -1;
        const int low = at + 2 < text.size() ? HexValue(text[at + 2]) : -1;
        if (high < 0 || low < 0) {
            *error = "\"%\" at byte " + std::to_string(at) + " is not followed by two hexadecimal digits";
            return false;
        }
        *decoded += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's ++at then moves past the escape.
        at += 2;
    }
    return true;
}

}  // namespace cloud
