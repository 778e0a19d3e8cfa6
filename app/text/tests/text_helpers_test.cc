// The text forms of web requests and stored words: URL values, the escape pair, and
// narrow copies into fixed buffers.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/text/code_page.h"
#include "app/text/url_encode.h"
#include "app/text/wide_escape.h"

namespace parlomo {
namespace {

// The narrow form is the locale's: UTF-8 here unless a test says otherwise.
class TextHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(TextHelpersTest, UrlEncodeUtf8) {
    struct Case {
        std::u16string text;
        std::u16string encoded;
    };
    const std::vector<Case> cases = {
        {u"", u""},
        {u"azAZ09-_.~", u"azAZ09-_.~"},
        {u"é", u"%c3%a9"},
        {u"中", u"%e4%b8%ad"},
        {u" ", u"%20"},
        {u"&", u"%26"},
        {u"a b&c=d#e+f%g", u"a%20b%26c%3dd%23e%2bf%25g"},
        {u"/?:@!$'()*,;[]\"<>\\^`{|}", u"%2f%3f%3a%40%21%24%27%28%29%2a%2c%3b%5b%5d%22%3c%3e%5c%5e%60%7b%7c%7d"},
        {u"打开 计算器", u"%e6%89%93%e5%bc%80%20%e8%ae%a1%e7%ae%97%e5%99%a8"},
        {u"\U0001F600", u"%f0%9f%98%80"},
        {std::u16string(1, u'\xD800'), u"%ef%bf%bd"},  // a lone surrogate travels as U+FFFD
        {std::u16string(u"a\0b", 3), u"a%00b"},
        {u"\x7f\x01", u"%7f%01"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncodeUtf8(c.text), c.encoded) << c.encoded.size();
}

TEST_F(TextHelpersTest, EscapeWide) {
    struct Case {
        std::u16string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {u"", ""},
        {u"plain text, no escapes", "plain text, no escapes"},
        {u"A中", "A\\u4e2d"},
        {u"计算器", "\\u8ba1\\u7b97\\u5668"},
        {u"\u0100\uffff", "\\u0100\\uffff"},
        {u"\u00e9\u00ff", "\xe9\xff"},  // below U+0100: the single byte of its value
        {u"\U0001F600", "\\ud83d\\ude00"},
        {u"a\\b", "a\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeWide(c.text), c.escaped) << c.escaped;
}

TEST_F(TextHelpersTest, UnescapeWide) {
    struct Case {
        std::string escaped;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain text, no escapes", "plain text, no escapes"},
        {"A\\u4e2d", "A中"},
        {"\\u8ba1\\u7b97\\u5668", "计算器"},
        {"\\U4E2D\\u4E2d", "中中"},
        {"\\u0041", "A"},
        {"\\ud83d\\ude00", "😀"},             // a surrogate pair is one character
        {"\\ud83d!", "\xef\xbf\xbd!"},        // a lone surrogate is U+FFFD
        {"\\\\u4e2d", "\\中"},                // a backslash before an escape stays
        // Cut escapes at the end are copied as they stand.
        {"ab\\u4e2", "ab\\u4e2"},
        {"ab\\u", "ab\\u"},
        {"ab\\", "ab\\"},
        {"\\u4e2d\\u4e", "中\\u4e"},
        // Not four hex digits: not an escape.
        {"\\u4g2d", "\\u4g2d"},
        {"\\u 4e2", "\\u 4e2"},
        {"\\u+4e2", "\\u+4e2"},
        {"\\x4e2d", "\\x4e2d"},
        {"\\u0000", "\\u0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(UnescapeWide(c.escaped), c.text) << c.escaped;
}

TEST_F(TextHelpersTest, UnescapeWideNeverReadsPastTheText) {
    // The text is the first part of a larger buffer whose rest would complete the escape.
    const std::string buffer = "ab\\u4e2d";
    for (size_t cut = 0; cut < buffer.size(); ++cut) {
        const std::string_view text(buffer.data(), cut);
        EXPECT_EQ(UnescapeWide(text), std::string(text)) << cut;
    }
}

TEST_F(TextHelpersTest, EscapeRoundTrip) {
    // Text without units from U+0080 to U+00FF comes back as its narrow form.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"打开计算器 now", "打开计算器 now"},
        {u"open 😀 ＡＢＣ", "open 😀 ＡＢＣ"},
        {u"a\\ub c:\\u12", "a\\ub c:\\u12"},
    };
    for (const auto& [text, narrow] : cases) EXPECT_EQ(UnescapeWide(EscapeWide(text)), narrow) << narrow;
}

TEST_F(TextHelpersTest, UnescapeWideInAnAsciiLocaleGivesQuestionMarks) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(UnescapeWide("A\\u4e2d\\u00e9"), "A??");
}

TEST_F(TextHelpersTest, ConvertCodePageKeepsToTheBuffer) {
    struct Case {
        const char* name;
        std::string source;
        CodePage from, to;
        size_t size;
        bool whole;
        std::string copied;
    };
    const std::string text = "中文abc";  // 9 bytes in UTF-8
    const std::vector<Case> cases = {
        {"room to spare", text, CodePage::Utf8, CodePage::Ansi, 32, true, text},
        {"exact fit", text, CodePage::Utf8, CodePage::Ansi, 10, true, text},
        {"one byte short", text, CodePage::Utf8, CodePage::Ansi, 9, false, "中文ab"},
        {"a character is never cut", "a中", CodePage::Utf8, CodePage::Utf8, 4, false, "a"},
        {"a surrogate pair is never cut", "😀", CodePage::Utf8, CodePage::Ansi, 4, false, ""},
        {"room for the terminator only", text, CodePage::Utf8, CodePage::Ansi, 1, false, ""},
        {"empty text", "", CodePage::Ansi, CodePage::Utf8, 1, true, ""},
        {"invalid UTF-8", "a\xff", CodePage::Utf8, CodePage::Ansi, 8, true, "a\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        // The buffer is longer than the size given: nothing may land beyond that size.
        std::vector<char> buffer(c.size + 8, 'X');
        EXPECT_EQ(ConvertCodePage(c.source, buffer.data(), c.size, c.from, c.to), c.whole) << c.name;
        EXPECT_EQ(std::string(buffer.data()), c.copied) << c.name;
        EXPECT_EQ(std::string(buffer.begin() + c.size, buffer.end()), std::string(8, 'X')) << c.name;
    }
}

TEST_F(TextHelpersTest, ConvertCodePageWithNoRoomWritesNothing) {
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_FALSE(ConvertCodePage("abc", buffer, 0, CodePage::Utf8, CodePage::Ansi));
    EXPECT_EQ(std::string(buffer, 4), "XXXX");
}

TEST_F(TextHelpersTest, ConvertCodePageBetweenAsciiAndUtf8) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    char buffer[16];
    EXPECT_TRUE(ConvertCodePage("a中", buffer, sizeof buffer, CodePage::Utf8, CodePage::Ansi));
    EXPECT_EQ(std::string(buffer), "a?");
    EXPECT_TRUE(ConvertCodePage("a\xe9", buffer, sizeof buffer, CodePage::Ansi, CodePage::Utf8));
    EXPECT_EQ(std::string(buffer), "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace parlomo
