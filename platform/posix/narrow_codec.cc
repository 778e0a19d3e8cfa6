// The locale's narrow encoding through iconv. UTF-8 locales (the usual desktop) take the
// hand-written path, which is faster and has the same rules.
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <vector>

#include "platform/text_codec.h"

namespace parlomo {
namespace {

constexpr const char* kNativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

std::string NormalizedName(const std::string& codeset) {
    std::string name;
    for (char c : codeset) {
        if (c == '-' || c == '_') continue;
        name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    return name;
}

bool IsUtf8(const std::string& codeset) { return NormalizedName(codeset) == "UTF8"; }

// Owns one iconv conversion descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Runs one iconv step from `in` into `out` (appending). Returns 0 when all input was
// converted, else the errno that stopped it (EILSEQ or EINVAL) with `in` advanced to the
// offending input.
int ConvertChunk(iconv_t cd, const char*& in, size_t& in_left, std::vector<char>& out) {
    char buffer[4096];
    for (;;) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        char* src = const_cast<char*>(in);
        size_t rc = in ? iconv(cd, &src, &in_left, &dst, &dst_left)
                       : iconv(cd, nullptr, nullptr, &dst, &dst_left);
        int error = rc == static_cast<size_t>(-1) ? errno : 0;
        if (in) in = src;
        out.insert(out.end(), buffer, dst);
        if (error == E2BIG) continue;
        return error;
    }
}

// Ends the conversion: a stateful encoding may owe bytes that return to its initial state.
void Flush(iconv_t cd, std::vector<char>& out) {
    const char* none = nullptr;
    size_t zero = 0;
    ConvertChunk(cd, none, zero, out);
}

// Fallback for an encoding iconv does not know: ASCII passes, everything else is marked.
std::u16string AsciiToUtf16(std::string_view bytes, ConversionIssues* issues) {
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(0xFFFD);
            if (issues) issues->invalid_input = true;
        }
    }
    return out;
}

std::string Utf16ToAscii(std::u16string_view text, ConversionIssues* issues) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        out.push_back('?');
        if (issues) issues->unrepresentable = true;
    }
    return out;
}

}  // namespace

std::string NarrowCodeset() {
    const char* name = nl_langinfo(CODESET);
    return name && *name ? name : "ANSI_X3.4-1968";
}

std::u16string CodesetToUtf16(std::string_view bytes, const std::string& codeset,
                              ConversionIssues* issues) {
    if (IsUtf8(codeset)) return Utf8ToUtf16(bytes, issues);
    Iconv cd(kNativeUtf16, codeset.c_str());
    if (!cd.valid()) return AsciiToUtf16(bytes, issues);

    std::vector<char> out;
    out.reserve(bytes.size() * 2);
    const char* in = bytes.data();
    size_t left = bytes.size();
    const char16_t replacement = 0xFFFD;
    while (left > 0) {
        int error = ConvertChunk(cd.get(), in, left, out);
        if (error == 0) break;
        // EILSEQ: a byte that cannot start a character here; EINVAL: the text ends inside
        // a character. Either way one replacement per skipped byte, then go on.
        out.insert(out.end(), reinterpret_cast<const char*>(&replacement),
                   reinterpret_cast<const char*>(&replacement) + sizeof replacement);
        if (issues) issues->invalid_input = true;
        if (error != EILSEQ && error != EINVAL) break;  // cannot happen with valid buffers
        ++in;
        --left;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    Flush(cd.get(), out);
    std::u16string result(out.size() / 2, u'\0');
    if (!result.empty()) std::memcpy(result.data(), out.data(), result.size() * 2);
    return result;
}

std::string Utf16ToCodeset(std::u16string_view text, const std::string& codeset,
                           ConversionIssues* issues) {
    if (IsUtf8(codeset)) return Utf16ToUtf8(text, issues);
    Iconv cd(codeset.c_str(), kNativeUtf16);
    if (!cd.valid()) return Utf16ToAscii(text, issues);

    std::vector<char> out;
    out.reserve(text.size());
    const char* begin = reinterpret_cast<const char*>(text.data());
    const char* in = begin;
    size_t left = text.size() * sizeof(char16_t);
    while (left > 0) {
        int error = ConvertChunk(cd.get(), in, left, out);
        if (error == 0) break;
        if (error != EILSEQ && error != EINVAL) {
            if (issues) issues->invalid_input = true;
            break;  // cannot happen with valid buffers
        }
        // The unit at `in` is a character the encoding lacks, or a lone surrogate: one '?'
        // for it (a whole surrogate pair counts as one character).
        size_t unit = static_cast<size_t>(in - begin) / sizeof(char16_t);
        size_t skip = 1;
        char16_t u = text[unit];
        bool lone = false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (unit + 1 < text.size() && text[unit + 1] >= 0xDC00 && text[unit + 1] <= 0xDFFF)
                skip = 2;
            else
                lone = true;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            lone = true;
        }
        if (issues) (lone ? issues->invalid_input : issues->unrepresentable) = true;
        Flush(cd.get(), out);  // a stateful encoding must be in its initial state for '?'
        out.push_back('?');
        in += skip * sizeof(char16_t);
        left -= skip * sizeof(char16_t);
    }
    Flush(cd.get(), out);
    return std::string(out.begin(), out.end());
}

std::u16string NarrowToUtf16(std::string_view narrow, ConversionIssues* issues) {
    return CodesetToUtf16(narrow, NarrowCodeset(), issues);
}

std::string Utf16ToNarrow(std::u16string_view text, ConversionIssues* issues) {
    return Utf16ToCodeset(text, NarrowCodeset(), issues);
}

std::string Utf8ToNarrow(std::string_view utf8, ConversionIssues* issues) {
    std::string codeset = NarrowCodeset();
    if (IsUtf8(codeset)) {
        // Still a pass through the decoder, so that invalid input is replaced exactly as
        // it would be on any other path.
        return Utf16ToUtf8(Utf8ToUtf16(utf8, issues), issues);
    }
    return Utf16ToCodeset(Utf8ToUtf16(utf8, issues), codeset, issues);
}

std::string NarrowToUtf8(std::string_view narrow, ConversionIssues* issues) {
    return Utf16ToUtf8(NarrowToUtf16(narrow, issues), issues);
}

}  // namespace parlomo
