/*
 * Tests three groups of converters: UTF-8 and UTF-16 with each other, named codesets through
 * iconv, and the narrow encoding of the current locale. Every call fills a ConversionIssues, whose
 * invalid_input, unrepresentable and any() flags are checked along with the output. Valid UTF-8
 * rows are also converted back. The NarrowLocale fixture changes the process locale and restores
 * "C" afterwards.
 */
#include "platform/text_codec.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace parlomo {
namespace {

using namespace std::string_literals;

// One table row. The strings are built with s-literals where they contain NUL, so the embedded
// zero is part of the length.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool invalid;  // decoding reports replaced input
};

// UTF-8 -> UTF-16. Valid rows must also come back byte for byte.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", u"", false},
    {"ascii", "voice key", u"voice key", false},
    {"embedded NUL", "a\0b"s, u"a\0b"s, false},
    {"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9", false},
    {"three-byte CJK", "\xE8\xAE\xA1\xE7\xAE\x97\xE5\x99\xA8", u"\u8ba1\u7b97\u5668", false},
    {"non-BMP emoji", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", false},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", false},
    {"BOM is a character", "\xEF\xBB\xBFx", u"\uFEFFx", false},
    // invalid input: one U+FFFD per maximal invalid subpart, then decoding goes on
    {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", true},
    {"overlong 3-byte NUL", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", true},
    {"overlong 4-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
    {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", true},
    {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", true},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
    {"truncated 3-byte at end", "ab\xE8\xAE", u"ab\uFFFD", true},
    {"truncated 4-byte before ascii", "\xF0\x9F\x98x", u"\uFFFDx", true},
    {"stray continuation", "a\x80" "b", u"a\uFFFDb", true},
    {"invalid lead bytes", "\xFF\xFE", u"\uFFFD\uFFFD", true},
    {"lead byte then lead byte", "\xC3\xC3\xA9", u"\uFFFD\u00e9", true},
};

// Invalid rows are not converted back, because their replacement characters cannot give back the
// original bytes.
TEST(TextCodec, Utf8ToUtf16Table) {
    for (const auto& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        // A fresh ConversionIssues per row, so no flag carries over from an earlier row.
        ConversionIssues issues;
        EXPECT_EQ(Utf8ToUtf16(c.utf8, &issues), c.utf16);
        EXPECT_EQ(issues.invalid_input, c.invalid);
        if (!c.invalid) {
            ConversionIssues back;
            EXPECT_EQ(Utf16ToUtf8(c.utf16, &back), c.utf8);
            EXPECT_FALSE(back.any());
        }
    }
}

// Each lone surrogate becomes one encoded U+FFFD. A valid pair that follows lone ones is still
// encoded as one character, as in "two highs then low".
TEST(TextCodec, LoneSurrogatesBecomeReplacementInUtf8) {
    struct {
        const char* name;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"lone high at end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"lone low", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"high then ascii", u"\xD83Dx", "\xEF\xBF\xBDx"},
        {"two highs then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionIssues issues;
        EXPECT_EQ(Utf16ToUtf8(c.in, &issues), c.out);
        EXPECT_TRUE(issues.invalid_input);
    }
}

// Named encodings go through iconv; these are what a Chinese "ANSI code page" would be.
TEST(TextCodec, NamedCodesetsRoundTripAndMarkLosses) {
    // The same issues object serves both directions, so any() being false covers the encode and
    // the decode.
    struct {
        const char* codeset;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {"GBK", u"\u8ba1\u7b97\u5668 ok", "\xBC\xC6\xCB\xE3\xC6\xF7 ok"},
        {"ISO-8859-1", u"caf\u00e9\0x"s, "caf\xE9\0x"s},
        {"GB18030", u"\xD83D\xDE00", "\x94\x39\xFC\x36"},  // non-BMP survives in GB18030
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset);
        ConversionIssues issues;
        EXPECT_EQ(Utf16ToCodeset(c.text, c.codeset, &issues), c.bytes);
        EXPECT_EQ(CodesetToUtf16(c.bytes, c.codeset, &issues), c.text);
        EXPECT_FALSE(issues.any());
    }

    // A character the codeset lacks becomes one '?', and a surrogate pair counts as one character.
    // This is reported as unrepresentable, not invalid.
    ConversionIssues lossy;
    EXPECT_EQ(Utf16ToCodeset(u"a\u8ba1\xD83D\xDE00" u"b", "ISO-8859-1", &lossy), "a??b")
        << "a surrogate pair is one character and one '?'";
    EXPECT_TRUE(lossy.unrepresentable);
    EXPECT_FALSE(lossy.invalid_input);

    // Lone surrogates also become '?', but set invalid_input because the input itself is
    // malformed.
    ConversionIssues lone;
    EXPECT_EQ(Utf16ToCodeset(u"x\xDC00y\xD800", "GBK", &lone), "x?y?");
    EXPECT_TRUE(lone.invalid_input);

    // Shared by both calls and checked once afterwards, so invalid_input holds if either call set
    // it.
    ConversionIssues bad;
    EXPECT_EQ(CodesetToUtf16("a\x81", "GBK", &bad), u"a\uFFFD") << "truncated double-byte";
    EXPECT_EQ(CodesetToUtf16("\xFF" "b", "GBK", &bad), u"\uFFFDb");
    EXPECT_TRUE(bad.invalid_input);

    // An unknown codeset still converts ASCII; other characters become '?' when encoding and
    // U+FFFD when decoding.
    ConversionIssues unknown;
    EXPECT_EQ(Utf16ToCodeset(u"a\u00e9", "NO-SUCH-CODESET", &unknown), "a?");
    EXPECT_EQ(CodesetToUtf16("a\xE9", "NO-SUCH-CODESET", &unknown), u"a\uFFFD");
}

// The narrow functions follow the locale of the moment.
class NarrowLocale : public ::testing::Test {
protected:
    // "C" is the locale a program starts in, so restoring it keeps one test's locale from reaching
    // the next.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// ASSERT_NE stops the test on a system without C.UTF-8. Under it, narrow text is UTF-8, yet
// invalid UTF-8 input is still replaced.
TEST_F(NarrowLocale, Utf8LocaleIsUtf8) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(NarrowCodeset(), "UTF-8");
    EXPECT_EQ(Utf16ToNarrow(u"\u8ba1\xD83D\xDE00"), "\xE8\xAE\xA1\xF0\x9F\x98\x80");
    EXPECT_EQ(NarrowToUtf16("\xE8\xAE\xA1"), u"\u8ba1");
    ConversionIssues issues;
    EXPECT_EQ(Utf8ToNarrow("ok\xC0\xAF", &issues), "ok\xEF\xBF\xBD\xEF\xBF\xBD")
        << "invalid UTF-8 is replaced, not passed through";
    EXPECT_TRUE(issues.invalid_input);
    EXPECT_EQ(NarrowToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

// Under "C" only ASCII is narrow. The two-byte é in UTF-8 input is one character and becomes one
// '?'.
TEST_F(NarrowLocale, CLocaleIsAscii) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    ConversionIssues issues;
    EXPECT_EQ(Utf16ToNarrow(u"key \u8ba1", &issues), "key ?");
    EXPECT_TRUE(issues.unrepresentable);
    EXPECT_EQ(NarrowToUtf16("a\xE9"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToNarrow("caf\xC3\xA9"), "caf?");
}

}  // namespace
}  // namespace parlomo
