#pragma once
// Every conversion between the program's three text forms goes through here:
//   wide    UTF-16 (std::u16string), the text of the program and its windows;
//   UTF-8   the text on the wire and in the settings file;
//   narrow  the encoding of the current locale (nl_langinfo(CODESET)), what the
//           original design calls the "ANSI code page".
//
// None of these functions throws for bad input and none of them drops text silently:
//   - invalid UTF-8 (overlong forms, truncated sequences, surrogates encoded in UTF-8,
//     code points above U+10FFFF, stray continuation bytes) decodes to U+FFFD, one per
//     maximal invalid subpart, as the Unicode standard recommends;
//   - a lone UTF-16 surrogate becomes U+FFFD when encoded to UTF-8;
//   - narrow text that is invalid in the locale's encoding decodes to U+FFFD per bad byte;
//   - a character the locale's encoding cannot hold becomes "?" (what the system's
//     narrowing gives on the platform this program came from).
// Characters outside the BMP travel as surrogate pairs in UTF-16. Embedded NULs are
// ordinary characters: lengths come from the views, never from a terminator.
// `ConversionIssues`, where a caller passes one, tells whether any of the above happened.
// Thread-safe; the narrow functions read the locale of the calling thread.
#include <string>
#include <string_view>

namespace parlomo {

struct ConversionIssues {
    bool invalid_input = false;     // input bytes or units were replaced by U+FFFD
    bool unrepresentable = false;   // characters were replaced by '?' in the narrow form
    bool any() const { return invalid_input || unrepresentable; }
};

std::u16string Utf8ToUtf16(std::string_view utf8, ConversionIssues* issues = nullptr);
std::string Utf16ToUtf8(std::u16string_view text, ConversionIssues* issues = nullptr);

// The locale's narrow encoding name, e.g. "UTF-8", "GBK", "ANSI_X3.4-1968" (the "C" locale).
std::string NarrowCodeset();

std::u16string NarrowToUtf16(std::string_view narrow, ConversionIssues* issues = nullptr);
std::string Utf16ToNarrow(std::u16string_view text, ConversionIssues* issues = nullptr);
std::string Utf8ToNarrow(std::string_view utf8, ConversionIssues* issues = nullptr);
std::string NarrowToUtf8(std::string_view narrow, ConversionIssues* issues = nullptr);

// The same with a named encoding (an iconv name) instead of the locale's, for text whose
// encoding is known from elsewhere and for tests that cannot switch the locale.
std::u16string CodesetToUtf16(std::string_view bytes, const std::string& codeset,
                              ConversionIssues* issues = nullptr);
std::string Utf16ToCodeset(std::u16string_view text, const std::string& codeset,
                           ConversionIssues* issues = nullptr);

}  // namespace parlomo
