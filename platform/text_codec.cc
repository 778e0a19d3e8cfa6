// UTF-8 <-> UTF-16 by hand: it is the hot path (every reply, every settings read) and the
// rules for invalid input are ours to fix, not a library's.
#include "platform/text_codec.h"

#include <cstdint>
#include <cstring>

namespace parlomo {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8, ConversionIssues* issues) {
    // One UTF-16 unit per input byte at most: write into a buffer of that size, cut after.
    std::u16string result(utf8.size(), u'\0');
    char16_t* out = result.data();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    bool invalid = false;
    while (i < n) {
        // ASCII runs eight bytes at a time: most text on the wire is mostly ASCII.
        while (i + 8 <= n) {
            uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            if (chunk & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k) out[k] = s[i + k];
            out += 8;
            i += 8;
        }
        if (i >= n) break;
        unsigned char b = s[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        // The lead byte fixes the length and the allowed range of the first continuation
        // byte; that range is what rules out overlong forms, UTF-8-encoded surrogates and
        // code points above U+10FFFF.
        int length;
        unsigned char lower = 0x80, upper = 0xBF;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            *out++ = kReplacement;
            invalid = true;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            unsigned char c = s[j];
            unsigned char lo = k == 1 ? lower : 0x80;
            unsigned char hi = k == 1 ? upper : 0xBF;
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            // One replacement for the maximal invalid subpart; the byte that broke the
            // sequence starts the next round.
            *out++ = kReplacement;
            invalid = true;
            i = j;
            continue;
        }
        if (cp >= 0x10000) {  // four bytes in, two units out: still within the buffer
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
        i = j;
    }
    result.resize(static_cast<size_t>(out - result.data()));
    if (issues && invalid) issues->invalid_input = true;
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text, ConversionIssues* issues) {
    // At most three bytes per unit (a surrogate pair is two units for four bytes).
    std::string result(text.size() * 3, '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    const size_t n = text.size();
    bool invalid = false;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = text[i];
        if (cp < 0x80) {
            *out++ = static_cast<unsigned char>(cp);
            continue;
        }
        if (IsHighSurrogate(text[i]) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            cp = kReplacement;
            invalid = true;
        }
        if (cp < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
    }
    result.resize(static_cast<size_t>(out - reinterpret_cast<unsigned char*>(result.data())));
    if (issues && invalid) issues->invalid_input = true;
    return result;
}

}  // namespace parlomo
