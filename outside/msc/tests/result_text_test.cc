// The result text in the session's encoding: GB2312 bytes for Chinese and ASCII, UTF-8
// passed through, and characters GB2312 lacks (or broken UTF-8) as "?".
#include <gtest/gtest.h>

#include "outside/msc/result_text.h"

namespace msc {
namespace {

TEST(ResultText, Gb2312Conversion) {
    struct Case {
        std::string utf8;
        std::string gb2312;
    };
    const Case cases[] = {
        {"", ""},
        {"open the window", "open the window"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xC4\xE3\xBA\xC3"},                               // 你好
        {"\xE6\xB2\xA1\xE5\x90\xAC\xE8\xA7\x81", "\xC3\xBB\xCC\xFD\xBC\xFB"},         // 没听见
        {"ok \xE4\xB8\xAD\xE6\x96\x87.", "ok \xD6\xD0\xCE\xC4."},                      // 中文
        {"\xEF\xBC\x8C", "\xA3\xAC"},                                                 // full-width comma
        {"a\xF0\x9F\x98\x80" "b", "a?b"},                                             // emoji: not in GB2312
        {"\xE2\x82\xAC" "5", "?5"},                                                   // euro sign
        {"x\xFFy", "x?y"},                                                            // not UTF-8
        {"tail\xE4\xBD", "tail?"},                                                    // cut sequence
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        std::string error;
        ASSERT_TRUE(EncodeResultText(c.utf8, ResultEncoding::kGb2312, &out, &error)) << error;
        EXPECT_EQ(out, c.gb2312) << c.utf8;
    }
}

TEST(ResultText, LongTextCrossesTheConversionBuffer) {
    std::string utf8;
    std::string gb2312;
    for (int i = 0; i < 500; ++i) {
        utf8 += "\xE4\xBD\xA0 ";
        gb2312 += "\xC4\xE3 ";
    }
    std::string out;
    std::string error;
    ASSERT_TRUE(EncodeResultText(utf8, ResultEncoding::kGb2312, &out, &error)) << error;
    EXPECT_EQ(out, gb2312);
}

TEST(ResultText, Utf8PassesUnchanged) {
    const std::string text = "open \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80";
    std::string out;
    std::string error;
    ASSERT_TRUE(EncodeResultText(text, ResultEncoding::kUtf8, &out, &error));
    EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace msc
