#include <gtest/gtest.h>

#include "outside/web_services/utf8_text.h"

namespace {

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesEveryMalformedKind) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII & = #", true},
        {"caf\xc3\xa9", true},             // é
        {"\xe4\xb8\xad", true},            // 中
        {"\xf0\x9f\x98\x80", true},        // an emoji, four bytes
        {"\xc3", false},                   // cut short
        {"\xe4\xb8", false},               // cut short
        {"\x80", false},                   // continuation without lead
        {"\xc0\xaf", false},               // overlong "/"
        {"\xe0\x80\xaf", false},           // overlong, three bytes
        {"\xed\xa0\x80", false},           // a surrogate
        {"\xf4\x90\x80\x80", false},       // above U+10FFFF
        {"\xff", false},
        {"ok\xc3(", false},                // lead followed by a non-continuation
    };
    for (const auto& c : cases) EXPECT_EQ(web::IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
