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
constexpr int64_t kToken = 1712345678;

const std::string kTimedOut = "show The connection server is out of time, please check the network retry 1";
const std::string kNothingHeard = "show Didn't hear what you're saying, please press the voice key repeat 1";

std::string Reply(const std::string& token_json, const std::string& text_json) {
    return R"({"text":)" + text_json + R"(,"token":)" + token_json + "}";
}

TEST(StopReplyTest, Table) {
    // A result whose text fills the service's whole 10000-byte reply, and the same cut
    // short by one byte, as a single receive of a longer reply would cut it.
    const std::string filler(10000 - Reply("\"1712345678\"", "\"\"").size(), 'a');
    const std::string full = Reply("\"1712345678\"", "\"" + filler + "\"");
    struct Case {
        const char* name;
        std::string reply;
        int64_t press_token;
        StopReply result;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"token as text", Reply("\"1712345678\"", "\"hello world\""), kToken, StopReply::Delivered,
         {"store hello world", "deliver", "show hello world 0"}},
        {"token as number", Reply("1712345678", "\"hello\""), kToken, StopReply::Delivered,
         {"store hello", "deliver", "show hello 0"}},
        {"UTF-8 text", Reply("\"1712345678\"", "\"你好 wörld\""), kToken, StopReply::Delivered,
         {"store 你好 wörld", "deliver", "show 你好 wörld 0"}},
        {"escaped text", Reply("\"1712345678\"", R"("a\"b\u00e9")"), kToken, StopReply::Delivered,
         {"store a\"bé", "deliver", "show a\"bé 0"}},
        {"comments allowed", R"({"token":"1712345678", /* c */ "text":"x"})", kToken, StopReply::Delivered,
         {"store x", "deliver", "show x 0"}},
        {"token above 32 bits", Reply("\"5000000000\"", "\"x\""), 5000000000, StopReply::Delivered,
         {"store x", "deliver", "show x 0"}},
        {"full 10000-byte reply", full, kToken, StopReply::Delivered,
         {"store " + filler, "deliver", "show " + filler + " 0"}},
        {"empty text still delivers", Reply("\"1712345678\"", "\"\""), kToken, StopReply::Delivered,
         {"store ", "deliver", "show  0"}},

        {"older press (T-1)", Reply("\"1712345677\"", "\"hello\""), kToken, StopReply::Dropped, {}},
        {"newer press (T+1)", Reply("1712345679", "\"hello\""), kToken, StopReply::Dropped, {}},
        {"only the low 32 bits", Reply("\"705032704\"", "\"x\""), 5000000000, StopReply::Dropped, {}},
        {"token with trailing letters", Reply("\"123abc\"", "\"x\""), 123, StopReply::Dropped, {}},
        {"token with blanks", Reply("\" 123\"", "\"x\""), 123, StopReply::Dropped, {}},
        {"empty token", Reply("\"\"", "\"x\""), kToken, StopReply::Dropped, {}},
        {"fractional token", Reply("1712345678.5", "\"x\""), kToken, StopReply::Dropped, {}},
        {"token as object", Reply("{}", "\"x\""), kToken, StopReply::Dropped, {}},
        {"no press yet (token 0)", Reply("\"0\"", "\"x\""), 0, StopReply::Dropped, {}},
        {"no token", R"({"text":"x"})", kToken, StopReply::Dropped, {}},
        {"no text", R"({"token":"1712345678"})", kToken, StopReply::Dropped, {}},
        {"text not a string", Reply("\"1712345678\"", "42"), kToken, StopReply::Dropped, {}},

        {"1: time-out", "1", kToken, StopReply::TimedOut, {kTimedOut, "idle"}},
        {"0: nothing heard", "0", kToken, StopReply::NothingHeard, {kNothingHeard, "idle"}},
        {"2", "2", kToken, StopReply::Dropped, {}},
        {"another single byte", "x", kToken, StopReply::Dropped, {}},
        {"no reply", "", kToken, StopReply::Dropped, {}},
        {"10", "10", kToken, StopReply::Dropped, {}},
        {"garbage", "garbage\x01\xff", kToken, StopReply::Dropped, {}},
        {"JSON array", "[1,2]", kToken, StopReply::Dropped, {}},
        {"JSON string", "\"hello\"", kToken, StopReply::Dropped, {}},
        {"JSON null", "null", kToken, StopReply::Dropped, {}},
        {"truncated JSON", Reply("\"1712345678\"", "\"hello\"").substr(0, 30), kToken, StopReply::Dropped, {}},
        {"oversized reply cut by the receive", full.substr(0, 9999), kToken, StopReply::Dropped, {}},
        {"embedded NUL", std::string("{\"token\":\"1712345678\",\0\"text\":\"x\"}", 34), kToken, StopReply::Dropped,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingResultOperations window;
        EXPECT_EQ(HandleStopReply(c.reply, c.press_token, window), c.result);
        EXPECT_EQ(window.calls(), c.calls);
    }
}

TEST(StopReplyTest, StopCommandCarriesTheLow32BitsOfTheToken) {
    EXPECT_EQ(StopCommand(kToken, "cmn_Hans_CN"), "stop|1712345678|cmn_Hans_CN");
    EXPECT_EQ(StopCommand(4294967295, "en_US"), "stop|4294967295|en_US");
    EXPECT_EQ(StopCommand(4294967296 + 5, "en_US"), "stop|5|en_US");
    EXPECT_EQ(StopCommand(0, "af_ZA"), "stop|0|af_ZA");
}

}  // namespace
}  // namespace parlomo
