#include "app/recognition/stop_reply.h"

#include "app/shell/result_operations.h"
#include "app/text/json_reply.h"
#include "platform/text_codec.h"

#include <charconv>
#include <glog/logging.h>
#include <memory>
#include <optional>

namespace parlomo {
namespace {

// The token as the service echoed it: a JSON integer, or its decimal text. Text that only
// starts with digits is not a token; it must not match a press by accident.
std::optional<int64_t> TokenOf(const Json::Value& token) {
    if (token.isIntegral()) {
        if (token.isInt64()) return token.asInt64();
        return std::nullopt;
    }
    if (!token.isString()) return std::nullopt;
    std::string text = token.asString();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

StopReply HandleStopReply(std::string_view reply, int64_t press_token, ResultOperations& window) {
    if (reply.size() == 1) {
        if (reply[0] == '1') {
            window.ShowStatusText(kTimedOutMessage, true);
            window.SetIdle();
            return StopReply::TimedOut;
        }
        if (reply[0] == '0') {
            window.ShowStatusText(kNothingHeardMessage, true);
            window.SetIdle();
            return StopReply::NothingHeard;
        }
        return StopReply::Dropped;
    }
    if (reply.size() < 2) return StopReply::Dropped;

    Json::Value root;
    std::string errors;
    if (!ParseJsonReply(reply, &root, &errors) || !root.isObject() ||
        !root.isMember("token") || !root.isMember("text")) {
        LOG(WARNING) << "stop reply dropped: not a result (" << errors << ")";
        return StopReply::Dropped;
    }
    std::optional<int64_t> token = TokenOf(root["token"]);
    if (!token || press_token == 0 || *token != press_token) {
        LOG(WARNING) << "stop reply dropped: token does not belong to the current press";
        return StopReply::Dropped;
    }
    const Json::Value& text = root["text"];
    if (!text.isString()) return StopReply::Dropped;
    std::string utf8 = text.asString();
    window.StoreResult(utf8);
    window.DeliverResult();
    window.ShowStatusText(Utf8ToUtf16(utf8), false);
    return StopReply::Delivered;
}

}  // namespace parlomo
