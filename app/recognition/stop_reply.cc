/*
 * Interprets the speech service's answer to a stop and passes the result to the main window.
 * HandleStopReply sorts the reply into a StopReply. It tests the fixed answers "", "1" and "0"
 * first, then a JSON object with a "token" and a string "text", whose token must equal the press
 * token. Only a match is stored and delivered. StopReplyMessage maps every other outcome to the
 * line the user sees.
 */
#include "app/recognition/stop_reply.h"

#include "app/shell/result_operations.h"
#include "app/text/json_reply.h"

#include <charconv>
#include <glog/logging.h>
#include <optional>

namespace parlomo {
namespace {

// The token as the service echoed it: a JSON integer, or its decimal text. Text that only
// starts with digits is not a token; it must not match a press by accident.
std::optional<int64_t> TokenOf(const Json::Value& token) {
    // A JSON integer beyond int64 range is refused rather than wrapped, so it can never equal a
    // press token.
    if (token.isIntegral()) {
        if (token.isInt64()) return token.asInt64();
        return std::nullopt;
    }
    if (!token.isString()) return std::nullopt;
    std::string text = token.asString();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For example "12a" parses 12 but `end` stops at 'a', so it is refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

StopReply HandleStopReply(std::string_view reply, int64_t press_token, ResultOperations& window) {
    // Checked before the reply is looked at: even a valid result leaves the window untouched.
    if (press_token == 0) return StopReply::Dropped;
    StopReply outcome = StopReply::Unreadable;
    if (reply.empty()) {
        outcome = StopReply::Unanswered;
    } else if (reply == "1") {
        outcome = StopReply::TimedOut;
    } else if (reply == "0") {
        outcome = StopReply::NothingHeard;
    } else {
        Json::Value root;
        std::string errors;
        if (!ParseJsonReply(reply, &root, &errors) || !root.isObject() || !root.isMember("token") ||
            !root.isMember("text") || !root["text"].isString()) {
            LOG(WARNING) << "stop reply of " << reply.size() << " bytes is not a result";
            VLOG(1) << "stop reply not a result: " << errors;
        } else if (std::optional<int64_t> token = TokenOf(root["token"]); !token || *token != press_token) {
            LOG(WARNING) << "stop reply names another press than the current one";
        } else {
            std::string utf8 = root["text"].asString();
            LOG(INFO) << "stop reply: a result of " << utf8.size() << " bytes";
            VLOG(1) << "stop reply text: " << utf8;
            window.StoreResult(utf8);
            // The delivery shows the words on the status line.
            window.DeliverResult();
            return StopReply::Delivered;
        }
    }
    // Reached by every outcome except Delivered and Dropped, whose early returns skip it.
    window.SetIdle();
    return outcome;
}

const char16_t* StopReplyMessage(StopReply outcome) {
    switch (outcome) {
    case StopReply::TimedOut:
        return kTimedOutMessage;
    case StopReply::NothingHeard:
        return kNothingHeardMessage;
    case StopReply::Unanswered:
        return kServiceClosedMessage;
    case StopReply::Unreadable:
        return kUnreadableReplyMessage;
    case StopReply::Delivered:
    case StopReply::Dropped:
        break;
    }
    // Reached for Delivered and Dropped, and for any value outside the listed enumerators.
    return nullptr;
}

}  // namespace parlomo
