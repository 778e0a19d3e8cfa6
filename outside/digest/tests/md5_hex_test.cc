// The signature's digest against known MD5 values.
#include <gtest/gtest.h>

#include "outside/digest/md5_hex.h"

namespace {

TEST(Md5Hex, KnownDigests) {
    const struct {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"\xe4\xb8\xad\xe6\x96\x87", "a7bac2239fcdcb3a067903d8077c4a07"},  // 中文 in UTF-8
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},     // a NUL inside counts
    };
    for (const auto& c : cases) EXPECT_EQ(digest::Md5Hex(c.bytes), c.hex) << c.bytes;
}

}  // namespace
