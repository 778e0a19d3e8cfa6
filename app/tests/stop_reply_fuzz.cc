// libFuzzer target for the speech service's answer to "stop", as it arrives over the
// connection. The first byte picks the press the stop was sent for (bit 0: the start-up stop,
// token 0, or a press) and whether the rest is wrapped as a result for that press's token
// (bit 1), so that the fuzzer reaches the text handling as well as the reply's outer shape.
// Checks that every reply gives one outcome and exactly the calls that outcome stands for:
// a delivery stores and delivers once (and shows nothing itself), every other outcome for a
// press sets the window idle and has a message, the start-up stop touches nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <glog/logging.h>

#include "app/recognition/stop_reply.h"
#include "app/tests/recording_result_operations.h"

using namespace parlomo;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        FLAGS_minloglevel = 3;  // every refused reply is logged
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const int64_t press_token = (data[0] & 1) ? 1712345678 : 0;
    std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 2) reply = R"({"token":"1712345678","text":)" + reply + "}";

    testing::RecordingResultOperations window;
    const StopReply outcome = HandleStopReply(reply, press_token, window);
    const std::vector<std::string> calls = window.calls();
    switch (outcome) {
    case StopReply::Delivered:
        Check(press_token != 0);
        Check(calls.size() == 2 && calls[0].rfind("store ", 0) == 0 && calls[1] == "deliver");
        Check(StopReplyMessage(outcome) == nullptr);
        break;
    case StopReply::Dropped:
        Check(press_token == 0 && calls.empty());
        Check(StopReplyMessage(outcome) == nullptr);
        break;
    case StopReply::TimedOut:
    case StopReply::NothingHeard:
    case StopReply::Unanswered:
    case StopReply::Unreadable:
        Check(press_token != 0);
        Check(calls == std::vector<std::string>{"idle"});
        Check(StopReplyMessage(outcome) != nullptr);
        break;
    }
    Check((outcome == StopReply::Unanswered) == (press_token != 0 && reply.empty()));
    return 0;
}
