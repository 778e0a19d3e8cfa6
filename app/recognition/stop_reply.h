#pragma once
// What the local speech service's answer to "stop" means, and handing it to the main window.
#include <cstdint>
#include <string_view>

namespace parlomo {

class ResultOperations;

enum class StopReply {
    Delivered,     // a JSON result for the current press: stored, delivered, shown
    TimedOut,      // "1": the service could not reach its recognizer
    NothingHeard,  // "0": no speech
    Dropped,       // anything else: garbage, another press's token, no reply
};

inline constexpr char16_t kTimedOutMessage[] =
    u"The connection server is out of time, please check the network retry";
inline constexpr char16_t kNothingHeardMessage[] =
    u"Didn't hear what you're saying, please press the voice key repeat";

// Handles one reply of `reply.size()` bytes to a stop sent with `press_token`. A press
// token of 0 means no press has happened yet: no result can belong to it.
StopReply HandleStopReply(std::string_view reply, int64_t press_token, ResultOperations& window);

}  // namespace parlomo
