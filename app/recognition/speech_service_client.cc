#include "app/recognition/speech_service_client.h"

#include "app/recognition/stop_reply.h"

#include <glog/logging.h>
#include <vector>

namespace parlomo {
namespace {

constexpr int kShortReplyMax = 100;
constexpr int kStopReplyMax = 10000;

// Sends `command` and, when `reply_max` > 0, reads one reply of at most that many bytes.
// Returns the reply ("" when none came or the service is not there).
std::string Exchange(const std::string& command, int reply_max) {
    CTcpClient client;
    if (!client.Send(command)) return {};
    if (reply_max <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(reply_max) + 1);
    int n = client.Receive(buffer.data(), reply_max);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::string StopCommand(int64_t press_token, const std::string& code) {
    return "stop|" + std::to_string(static_cast<uint32_t>(press_token)) + "|" + code;
}

void RunStartExchange(const std::string& code) {
    std::string reply = Exchange("start|" + code, kShortReplyMax);
    if (!reply.empty()) LOG(WARNING) << "start reply: " << reply;
}

void RunStopExchange(int64_t press_token, const std::string& code,
                     const std::function<int64_t()>& current_token, ResultOperations& window) {
    std::string reply = Exchange(StopCommand(press_token, code), kStopReplyMax);
    HandleStopReply(reply, current_token(), window);
}

void RunStopQuickExchange() { Exchange("stop_quick", 0); }

void RunSetLanguageExchange(const std::string& code) {
    std::string reply = Exchange(code, kShortReplyMax);
    if (!reply.empty()) LOG(WARNING) << "language reply: " << reply;
}

}  // namespace parlomo
