/*
 * Table-driven checks of the text helpers the layouts rely on. ParseTextRuns splits inline "<i
 * path>" image markup. The attribute parsers cover colours, integers, lengths, rects, sizes and
 * booleans, and the UTF-8/UTF-16 converters replace invalid input. Each parser reports success as
 * a bool and writes its result through an out parameter.
 */
#include <gtest/gtest.h>

#include "ui/attribute_values.h"
#include "ui/text_runs.h"
#include "ui/utf_text.h"

namespace ui {
namespace {

using Kind = TextRun::Kind;

// A run starts at "<i" followed by at least one blank and ends at the next ">". Blanks around the
// path are trimmed ("<i  b.png >" gives b.png). Anything else stays text, including a lone "<" or
// an empty path.
TEST(TextRuns, InlineImageMarkupSplitsIntoRuns) {
    struct Case {
        std::u16string text;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {u"", {}},
        {u"plain", {{Kind::Text, u"plain"}}},
        {u"Auto start     <i res\\Menu\\CloseStatus.png>",
         {{Kind::Text, u"Auto start     "}, {Kind::Image, u"res\\Menu\\CloseStatus.png"}}},
        {u"<i res\\FirstBoot\\in.png> \u5f00\u673a", {{Kind::Image, u"res\\FirstBoot\\in.png"}, {Kind::Text, u" \u5f00\u673a"}}},
        {u"<i a.png><i  b.png >x", {{Kind::Image, u"a.png"}, {Kind::Image, u"b.png"}, {Kind::Text, u"x"}}},
        // Not markup: no blank after "<i", no path, no closing ">", another tag.
        {u"a <in> b", {{Kind::Text, u"a <in> b"}}},
        {u"<i >", {{Kind::Text, u"<i >"}}},
        {u"x <i unclosed", {{Kind::Text, u"x <i unclosed"}}},
        {u"<b>bold</b>", {{Kind::Text, u"<b>bold</b>"}}},
        {u"1 < 2 <i p.png>", {{Kind::Text, u"1 < 2 "}, {Kind::Image, u"p.png"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTextRuns(c.text), c.runs) << ToUtf8(c.text);
    }
    // PlainTextOf drops the image runs and keeps the text on both sides, so both blanks remain:
    // "Auto start " + "!".
    EXPECT_EQ(PlainTextOf(u"Auto start <i x.png>!"), u"Auto start !");
}

TEST(AttributeValues, Colours) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    // Accepted forms: "#" or "0x"/"0X" with 8 hex digits in either case, or "#" with 6 digits,
    // which gets FF as its top byte; surrounding blanks are ignored. A bare hex string, 7 or 9
    // digits, a non-hex digit or a sign fails.
    const Case cases[] = {
        {"#FF0000FF", true, 0xFF0000FF}, {"0xFFFFFFFF", true, 0xFFFFFFFF}, {"0X00000000", true, 0},
        {"#ff336699", true, 0xFF336699}, {"#336699", true, 0xFF336699},   {" #FF000000 ", true, 0xFF000000},
        {"FF0000FF", false, 0},          {"#FF00FF", true, 0xFFFF00FF},   {"#FF0000F", false, 0},
        {"#GG0000FF", false, 0},         {"0x", false, 0},                {"#-1234567", false, 0},
        {"#1FF0000FF", false, 0},        {"", false, 0},
    };
    for (const auto& c : cases) {
        // The sentinel proves that a failed parse leaves the output untouched.
        std::uint32_t value = 0x12345678;
        EXPECT_EQ(ParseColor(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 0x12345678u) << c.text;
    }
}

TEST(AttributeValues, NumbersRectsAndSizes) {
    std::int64_t tag = 0;
    EXPECT_TRUE(ParseInt("118", tag));
    EXPECT_EQ(tag, 118);
    EXPECT_TRUE(ParseInt("-5", tag));
    EXPECT_EQ(tag, -5);
    // Twenty digits overflow a 64-bit integer, so the parse fails instead of wrapping.
    EXPECT_FALSE(ParseInt("99999999999999999999", tag));
    EXPECT_FALSE(ParseInt("1.5", tag));
    int length = 0;
    // Lengths have an upper bound that 100001 exceeds.
    EXPECT_FALSE(ParseLength("100001", length));
    Rect r;
    // Blanks around each of the four fields are allowed.
    EXPECT_TRUE(ParseRect("1, 2,3 ,4", r));
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    EXPECT_FALSE(ParseRect("1,2,3,4,5", r));
    // An empty field fails, as does a fifth field above.
    EXPECT_FALSE(ParseRect("1,,3,4", r));
    Size s;
    EXPECT_TRUE(ParseSize("227,56", s));
    EXPECT_EQ(s, (Size{227, 56}));
    EXPECT_FALSE(ParseSize("227", s));
    bool b = false;
    EXPECT_TRUE(ParseBool("true", b));
    EXPECT_TRUE(b);
    // Trailing characters make the parse fail.
    EXPECT_FALSE(ParseBool("TRUE!", b));
}

TEST(Utf, ConvertsBothWaysAndReplacesBadInput) {
    EXPECT_EQ(FromUtf8("abc"), u"abc");
    EXPECT_EQ(FromUtf8("\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8"), u"\u8ba1\u7b97\u5668");
    EXPECT_EQ(FromUtf8("\xf0\x9f\x98\x80"), u"\U0001F600");
    EXPECT_EQ(ToUtf8(u"\U0001F600\u00e9"), "\xf0\x9f\x98\x80\xc3\xa9");
    // Truncated, overlong, surrogate, stray continuation, out of range: one U+FFFD for each
    // maximal invalid subpart.
    EXPECT_EQ(FromUtf8("a\xe8\xae"), u"a\uFFFD");
    EXPECT_EQ(FromUtf8("\xe8\xae" "b"), u"\uFFFDb");
    // Overlong and surrogate forms are invalid from their lead byte, so each byte gets its own
    // U+FFFD: two for the 2-byte form and three for the 3-byte form.
    EXPECT_EQ(FromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");
    EXPECT_EQ(FromUtf8("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(FromUtf8("\x80x"), u"\uFFFDx");
    // A lead byte for a code point above U+10FFFF is invalid too: four bytes give four
    // replacements.
    EXPECT_EQ(FromUtf8("\xf4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    // A lone UTF-16 surrogate is written as the 3-byte UTF-8 encoding of U+FFFD.
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
}

}  // namespace
}  // namespace ui
