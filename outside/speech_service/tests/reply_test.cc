/*
 * Checks FormatRecognizedReply by reading its output back with jsoncpp. The token and the text
 * must come back unchanged and on one line. A text too long for kMaxReplyBytes must be shortened
 * to a prefix that ends on a character boundary.
 */
#include "outside/speech_service/reply.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <memory>

namespace speech {
namespace {

Json::Value Parse(const std::string& bytes) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors)) << errors << bytes;
    return root;
}

TEST(FormatRecognizedReply, RoundTripsTokenAndTextThroughAJsonReader) {
    // The token is compared as a string, so leading zeros and a value past the 64-bit range must
    // survive. The texts need JSON escapes for quotes, backslashes and control characters.
    const std::pair<std::string, std::string> cases[] = {
        {"1712345678", "good morning everybody"},
        {"0042", ""},
        {"18446744073709551616", "quote \" backslash \\ slash / tab \t newline \n"},
        {"7", "control \x01\x1f and DEL \x7f"},
        {"8", "Grüße 你好 😀"},
    };
    for (const auto& [token, text] : cases) {
        SCOPED_TRACE(text);
        std::string reply = FormatRecognizedReply(token, text);
        EXPECT_EQ(reply.find('\n'), std::string::npos) << "one line, no framing surprises";
        Json::Value root = Parse(reply);
        EXPECT_EQ(root["token"].asString(), token);
        EXPECT_EQ(root["text"].asString(), text);
    }
    // Non-ASCII text travels as UTF-8, as the program decodes it.
    EXPECT_NE(FormatRecognizedReply("1", "你好").find("你好"), std::string::npos);
}

TEST(FormatRecognizedReply, StaysWithinWhatTheProgramReadsAndValid) {
    const std::string texts[] = {std::string(20000, 'a'), std::string(5000, '\x01'), [] {
                                     std::string s;
                                     for (int i = 0; i < 5000; ++i) s += "é";  // two bytes each
                                     return s;
                                 }()};
    for (const std::string& text : texts) {
        std::string reply = FormatRecognizedReply("1234", text);
        EXPECT_LE(reply.size(), kMaxReplyBytes);
        Json::Value root = Parse(reply);
        std::string kept = root["text"].asString();
        EXPECT_GT(kept.size(), 0u);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << "a prefix of the text is kept";
        // A UTF-8 continuation byte has the form 10xxxxxx, and the byte right after the kept
        // prefix must not be one, so no character was split. If the whole text was kept,
        // text[size()] is the terminating null.
        EXPECT_NE(static_cast<unsigned char>(text[kept.size()]) & 0xC0, 0x80) << "cut between characters";
        EXPECT_EQ(root["token"].asString(), "1234");
    }
}

}  // namespace
}  // namespace speech
