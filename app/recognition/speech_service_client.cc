#include "app/recognition/speech_service_client.h"

#include "platform/current_user.h"

#include <glog/logging.h>
#include <optional>
#include <stop_token>
#include <vector>

namespace parlomo {
namespace {

constexpr int kShortReplyMax = 100;
constexpr int kStopReplyMax = 10000;

// One exchange on the calling worker: connect, check the owner, send `command` and, when
// `reply_max` > 0, read one reply of at most that many bytes. A stop request interrupts
// whatever the connection waits for.
ExchangeOutcome Exchange(const std::string& host, const std::string& port, const std::string& command,
                         int reply_max, TcpTimeouts timeouts, std::stop_token stop) {
    CTcpClient client(host, port, timeouts);
    std::stop_callback interrupt(stop, [&client] { client.Interrupt(); });
    ExchangeOutcome outcome;
    if (!client.Connect()) {
        outcome.status = ExchangeStatus::NoService;
        outcome.detail = client.last_failure();
        return outcome;
    }
    SysStatus unknown;
    std::optional<uid_t> owner = client.PeerOwner(&unknown);
    if (!owner) {
        // The service checks its callers itself; this side only warns.
        LOG(WARNING) << "cannot tell whose speech service answers on " << host << ":" << port << ": "
                     << unknown.message;
    } else if (*owner != CurrentUserId()) {
        // Not even the command may reach another user's service: it would record this
        // user's microphone, or hand this user another user's words.
        outcome.status = ExchangeStatus::ForeignService;
        outcome.detail = "the service on " + host + ":" + port + " runs as user " + std::to_string(*owner);
        return outcome;
    }
    if (!client.Send(command)) {
        outcome.status = ExchangeStatus::NoService;
        outcome.detail = client.last_failure();
        return outcome;
    }
    outcome.status = ExchangeStatus::Answered;
    if (reply_max <= 0) {
        // Nothing to read, but the connection stays open until the service closes it: the
        // service checks whose connection it is, and cannot once this end is gone.
        char ignored[16];
        client.Receive(ignored, sizeof ignored - 1);
        return outcome;
    }
    // The service writes its reply and closes: a reply is whole only at the close. One
    // receive may see a part of it (a long result comes in several segments).
    std::vector<char> buffer(static_cast<size_t>(reply_max) + 1);
    std::string& reply = outcome.reply;
    for (;;) {
        const int room = reply_max - static_cast<int>(reply.size());
        if (room <= 0) {
            outcome.detail = "reply read up to its limit of " + std::to_string(reply_max) + " bytes";
            break;
        }
        int n = client.Receive(buffer.data(), room);
        if (n > 0) {
            reply.append(buffer.data(), static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            if (reply.empty()) outcome.detail = "the service closed the connection without a reply";
            break;
        }
        if (client.timed_out() && reply.empty()) {
            outcome.status = ExchangeStatus::Stalled;
            outcome.detail = "no reply within " + std::to_string(timeouts.receive.count()) + " ms";
        } else if (reply.empty()) {
            // Refused unread (the service could not tell whose connection it was), or it
            // went away while it worked.
            outcome.detail = "the service closed the connection without a reply: " + client.last_failure();
        } else {
            outcome.detail = "reply cut after " + std::to_string(reply.size()) + " bytes: " + client.last_failure();
        }
        break;
    }
    return outcome;
}

}  // namespace

std::string StopCommand(int64_t press_token, const std::string& code) {
    return "stop|" + std::to_string(static_cast<uint32_t>(press_token)) + "|" + code;
}

SpeechServiceClient::SpeechServiceClient(std::string host, std::string port, SpeechServiceLimits limits)
    : host_(std::move(host)), port_(std::move(port)), limits_(limits) {}

SpeechServiceClient::~SpeechServiceClient() { workers_.StopAndJoin(); }

void SpeechServiceClient::Run(std::string command, int reply_max, std::chrono::milliseconds reply_limit,
                              ExchangeDone done) {
    TcpTimeouts timeouts{limits_.connect, reply_limit};
    workers_.Start([this, command = std::move(command), reply_max, timeouts,
                    done = std::move(done)](std::stop_token stop) {
        ExchangeOutcome outcome = Exchange(host_, port_, command, reply_max, timeouts, stop);
        // A closing client ends its exchanges without an outcome: whoever would take it
        // is going away.
        if (!stop.stop_requested() && done) done(outcome);
    });
}

void SpeechServiceClient::Start(const std::string& code, ExchangeDone done) {
    Run("start|" + code, kShortReplyMax, limits_.short_reply, std::move(done));
}

void SpeechServiceClient::Stop(int64_t press_token, const std::string& code, ExchangeDone done) {
    Run(StopCommand(press_token, code), kStopReplyMax, limits_.stop_reply, std::move(done));
}

void SpeechServiceClient::StopQuick(ExchangeDone done) { Run("stop_quick", 0, limits_.short_reply, std::move(done)); }

void SpeechServiceClient::SetLanguage(const std::string& code, ExchangeDone done) {
    Run(code, kShortReplyMax, limits_.short_reply, std::move(done));
}

}  // namespace parlomo
