// The speech service's answer to "stop": which replies reach the main window, and how.
#include "app/recognition/stop_reply.h"

#include "app/recognition/speech_service_client.h"
#include "app/tests/recording_result_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlomo {
namespace {

using Calls = std::vector<std::string>;
// A token that fits in 32 bits. The mismatch cases use its neighbours 1712345677 and 1712345679.
constexpr int64_t kToken = 1712345678;

// Both values are inserted as raw JSON, so callers pass quoted strings, bare numbers or objects.
// Text comes before token here, while the fuzz target's wrapper puts the token first.
std::string Reply(const std::string& token_json, const std::string& text_json) {
    return R"({"text":)" + text_json + R"(,"token":)" + token_json + "}";
}

// Each reply gives one outcome, the calls it makes on the window and the message the user
// is told. A result is shown once, by its delivery; every reply that delivers nothing to a
// waiting press is told.
TEST(StopReplyTest, Table) {
    // A result whose text fills the client's whole 10000-byte reply, and the same cut
    // short by one byte, as a connection that broke would cut it.
    const std::string filler(10000 - Reply("\"1712345678\"", "\"\"").size(), 'a');
    // The filler length is 10000 minus the size of the same reply with empty text, so full is
    // exactly 10000 bytes. full.substr(0, 9999) loses only the closing brace.
    const std::string full = Reply("\"1712345678\"", "\"" + filler + "\"");
    // Every reply that fails a waiting press makes exactly one call on the window: "idle".
    const Calls idle = {"idle"};
    struct Case {
        const char* name;
        std::string reply;
        int64_t press_token;
        StopReply result;
        Calls calls;
    };
    // The groups are deliveries, token mismatches and malformed results, bare replies, and the
    // start-up stop. Bare "1" and "0" have meanings, empty is Unanswered, and anything else is
    // Unreadable. For "only the low 32 bits": 5000000000 - 4294967296 = 705032704, the value
    // StopCommand sends, and it must not match the full token. The embedded-NUL reply is built
    // with an explicit length of 34, so the NUL stays inside the string.
    const std::vector<Case> cases = {
        {"token as text", Reply("\"1712345678\"", "\"hello world\""), kToken, StopReply::Delivered,
         {"store hello world", "deliver"}},
        {"token as number", Reply("1712345678", "\"hello\""), kToken, StopReply::Delivered, {"store hello", "deliver"}},
        {"UTF-8 text", Reply("\"1712345678\"", "\"你好 wörld\""), kToken, StopReply::Delivered,
         {"store 你好 wörld", "deliver"}},
        {"escaped text", Reply("\"1712345678\"", R"("a\"b\u00e9")"), kToken, StopReply::Delivered,
         {"store a\"bé", "deliver"}},
        {"comments allowed", R"({"token":"1712345678", /* c */ "text":"x"})", kToken, StopReply::Delivered,
         {"store x", "deliver"}},
        {"token above 32 bits", Reply("\"5000000000\"", "\"x\""), 5000000000, StopReply::Delivered,
         {"store x", "deliver"}},
        {"full 10000-byte reply", full, kToken, StopReply::Delivered, {"store " + filler, "deliver"}},
        {"empty text still delivers", Reply("\"1712345678\"", "\"\""), kToken, StopReply::Delivered,
         {"store ", "deliver"}},

        {"older press (T-1)", Reply("\"1712345677\"", "\"hello\""), kToken, StopReply::Unreadable, idle},
        {"newer press (T+1)", Reply("1712345679", "\"hello\""), kToken, StopReply::Unreadable, idle},
        {"only the low 32 bits", Reply("\"705032704\"", "\"x\""), 5000000000, StopReply::Unreadable, idle},
        {"token with trailing letters", Reply("\"123abc\"", "\"x\""), 123, StopReply::Unreadable, idle},
        {"token with blanks", Reply("\" 123\"", "\"x\""), 123, StopReply::Unreadable, idle},
        {"empty token", Reply("\"\"", "\"x\""), kToken, StopReply::Unreadable, idle},
        {"fractional token", Reply("1712345678.5", "\"x\""), kToken, StopReply::Unreadable, idle},
        {"token as object", Reply("{}", "\"x\""), kToken, StopReply::Unreadable, idle},
        {"no token", R"({"text":"x"})", kToken, StopReply::Unreadable, idle},
        {"no text", R"({"token":"1712345678"})", kToken, StopReply::Unreadable, idle},
        {"text not a string", Reply("\"1712345678\"", "42"), kToken, StopReply::Unreadable, idle},

        {"1: time-out", "1", kToken, StopReply::TimedOut, idle},
        {"0: nothing heard", "0", kToken, StopReply::NothingHeard, idle},
        {"closed without a reply", "", kToken, StopReply::Unanswered, idle},
        {"2", "2", kToken, StopReply::Unreadable, idle},
        {"another single byte", "x", kToken, StopReply::Unreadable, idle},
        {"10", "10", kToken, StopReply::Unreadable, idle},
        {"garbage", "garbage\x01\xff", kToken, StopReply::Unreadable, idle},
        {"JSON array", "[1,2]", kToken, StopReply::Unreadable, idle},
        {"JSON string", "\"hello\"", kToken, StopReply::Unreadable, idle},
        {"JSON null", "null", kToken, StopReply::Unreadable, idle},
        {"truncated JSON", Reply("\"1712345678\"", "\"hello\"").substr(0, 30), kToken, StopReply::Unreadable, idle},
        {"a reply cut by a broken connection", full.substr(0, 9999), kToken, StopReply::Unreadable, idle},
        {"embedded NUL", std::string("{\"token\":\"1712345678\",\0\"text\":\"x\"}", 34), kToken,
         StopReply::Unreadable, idle},

        // The stop sent at start-up, before any press: whatever comes back, nobody waits.
        {"no press yet: a result", Reply("\"0\"", "\"x\""), 0, StopReply::Dropped, {}},
        {"no press yet: 0", "0", 0, StopReply::Dropped, {}},
        {"no press yet: closed", "", 0, StopReply::Dropped, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, so calls from earlier cases never appear in the expected
        // list.
        testing::RecordingResultOperations window;
        EXPECT_EQ(HandleStopReply(c.reply, c.press_token, window), c.result);
        EXPECT_EQ(window.calls(), c.calls);
    }
}

// EXPECT_EQ on char16_t pointers compares addresses, so StopReplyMessage must return these exact
// constants. Delivered and Dropped must return nullptr.
TEST(StopReplyTest, EveryOutcomeButADeliveryAndTheStartUpStopIsTold) {
    struct Case {
        StopReply outcome;
        const char16_t* message;
    };
    const Case cases[] = {
        {StopReply::Delivered, nullptr},
        {StopReply::TimedOut, kTimedOutMessage},
        {StopReply::NothingHeard, kNothingHeardMessage},
        {StopReply::Unanswered, kServiceClosedMessage},
        {StopReply::Unreadable, kUnreadableReplyMessage},
        {StopReply::Dropped, nullptr},
    };
    for (const Case& c : cases) {
        // The enum is cast to int because SCOPED_TRACE needs a value it can stream.
        SCOPED_TRACE(static_cast<int>(c.outcome));
        EXPECT_EQ(StopReplyMessage(c.outcome), c.message);
    }
}

// 4294967295 (2^32 - 1) is the largest token sent unchanged. 4294967296 + 5 wraps to 5, and 0
// prints as 0.
TEST(StopReplyTest, StopCommandCarriesTheLow32BitsOfTheToken) {
    EXPECT_EQ(StopCommand(kToken, "cmn_Hans_CN"), "stop|1712345678|cmn_Hans_CN");
    EXPECT_EQ(StopCommand(4294967295, "en_US"), "stop|4294967295|en_US");
    EXPECT_EQ(StopCommand(4294967296 + 5, "en_US"), "stop|5|en_US");
    EXPECT_EQ(StopCommand(0, "af_ZA"), "stop|0|af_ZA");
}

}  // namespace
}  // namespace parlomo
