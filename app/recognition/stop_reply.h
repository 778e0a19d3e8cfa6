#pragma once
// What the local speech service's answer to "stop" means, and handing it to the main window.
#include <cstdint>
#include <string_view>

namespace parlomo {

class ResultOperations;

enum class StopReply {
    Delivered,     // a JSON result for the current press: stored and delivered
    TimedOut,      // "1": the service could not reach its recognizer
    NothingHeard,  // "0": no speech
    Unanswered,    // "": the service closed the connection without answering
    Unreadable,    // anything else: cut, not JSON, not a result, or another press's token
    Dropped,       // the stop sent before any press (token 0): nobody waits for it
};

inline constexpr char16_t kTimedOutMessage[] =
    u"The connection server is out of time, please check the network retry";
inline constexpr char16_t kNothingHeardMessage[] =
    u"Didn't hear what you're saying, please press the voice key repeat";
inline constexpr char16_t kServiceClosedMessage[] =
    u"The speech service closed the connection: nothing was typed, please try again";
inline constexpr char16_t kUnreadableReplyMessage[] =
    u"The speech service's answer was unreadable: nothing was typed, please try again";

// Handles one reply of `reply.size()` bytes to a stop sent with `press_token`. A press
// token of 0 means no press has happened yet: no result can belong to it. A result is
// stored and delivered (the delivery shows it); every other outcome but Dropped sets the
// window idle, and the caller shows StopReplyMessage, which must be seen even when the
// wait was hidden long ago. Logs lengths and outcomes, never the words.
StopReply HandleStopReply(std::string_view reply, int64_t press_token, ResultOperations& window);

// The line the user is told for `outcome`; nullptr for Delivered and Dropped.
const char16_t* StopReplyMessage(StopReply outcome);

}  // namespace parlomo
