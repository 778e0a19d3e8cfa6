// The result encoding named by the session parameters, and results turned into the
// locale's narrow text.
#include "app/recognition/msc_dictation/result_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/recognition/language_table.h"

namespace parlomo {
namespace {

TEST(ResultTextTest, EncodingNamedByTheParameters) {
    // A key matches regardless of its case and the spaces around it. A missing or empty value, or
    // a key that only ends in the name, falls back to UTF-8. A repeated key takes its last value.
    const std::pair<std::string, std::string> cases[] = {
        {MscSessionParametersFor(0), "gb2312"},
        {MscSessionParametersFor(5), "gb2312"},
        {"result_encoding=utf8", "UTF-8"},
        {"sub = iat,  result_encoding =  GBK  , sample_rate = 16000", "GBK"},
        {"RESULT_ENCODING = big5", "big5"},
        {"sub = iat, domain = iat", "UTF-8"},
        {"", "UTF-8"},
        {"result_encoding = ", "UTF-8"},
        {"result_encoding", "UTF-8"},
        {"result_encoding = gbk, result_encoding = gb2312", "gb2312"},  // the last one counts
        {"xresult_encoding = gbk", "UTF-8"},
    };
    for (const auto& [parameters, encoding] : cases)
        EXPECT_EQ(ResultEncodingOf(parameters), encoding) << '"' << parameters << '"';
}

TEST(ResultTextTest, ResultsBecomeTheLocalesText) {
    // C.UTF-8 makes the narrow output UTF-8, so the expected strings below are written as UTF-8
    // bytes.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const struct Case {
        std::string text;
        std::string encoding;
        std::string narrow;
    } cases[] = {
        {"\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7", "gb2312", "你好，世界"},
        {"open the window.", "gb2312", "open the window."},
        {"\xC4\xE3" "a\xFF", "gb2312", "你a\xEF\xBF\xBD"},   // a byte GB2312 has not: replaced
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "UTF-8", "你好"},
        {"", "gb2312", ""},
        {"caf\xE9", "no-such-encoding", "caf\xEF\xBF\xBD"},  // unknown: ASCII passes
    };
    for (const Case& c : cases) EXPECT_EQ(ResultToNarrow(c.text, c.encoding), c.narrow) << c.encoding;
    // Under the plain C locale, the converted character has no narrow form and comes out as '?',
    // while the ASCII part passes through unchanged.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ResultToNarrow("\xC4\xE3 ok", "gb2312"), "? ok") << "a locale that cannot hold the character";
}

}  // namespace
}  // namespace parlomo
