#pragma once
// The exchanges with the local speech service on localhost:2225. Each one runs on a worker
// of its own, connects, checks that the service belongs to this user, sends one command,
// reads at most one reply and closes; its outcome goes to the exchange's `done` on that
// worker. Closing the client interrupts the running exchanges and waits for them, so none
// outlives it.
//
// A client keeps its end of the connection open until the service has answered or closed
// it, also for commands without a reply: the service asks the kernel whose connection it
// is, which cannot be told once this end is gone, and refuses such a command unread. A
// reply is whole only when the service closes: it is read until then (at most 10000
// bytes for a stop), so that a reply that arrives in pieces is never taken for a cut one.
#include <chrono>
#include <cstdint>
#include <string>

#include "app/recognition/speech_service_exchanges.h"
#include "platform/tcp_client.h"
#include "ui/worker_pool.h"

namespace parlomo {

inline constexpr char kSpeechServiceHost[] = "localhost";
inline constexpr char kSpeechServicePort[] = "2225";

// The connection of one exchange, made on the exchange's stack and closed with it.
class CTcpClient : public TcpClient {
public:
    explicit CTcpClient(std::string host = kSpeechServiceHost, std::string port = kSpeechServicePort,
                        TcpTimeouts timeouts = {})
        : TcpClient(std::move(host), std::move(port), timeouts) {}
};
using CSocketConnector = SocketConnector;

struct SpeechServiceLimits {
    std::chrono::milliseconds connect{5000};
    // The replies to "start" and to a language, which the service need not send at all.
    std::chrono::milliseconds short_reply{10000};
    // The reply to "stop". The service keeps up to 60 s of audio and recognizes it after
    // "stop"; on a loaded machine that can take about as long as the speech itself. Past
    // this the service is taken to have stalled and the user is told.
    std::chrono::milliseconds stop_reply{120000};
};

class SpeechServiceClient : public SpeechServiceExchanges {
public:
    explicit SpeechServiceClient(std::string host = kSpeechServiceHost, std::string port = kSpeechServicePort,
                                 SpeechServiceLimits limits = {});
    // Interrupts the running exchanges (their `done` is not called) and waits for them.
    ~SpeechServiceClient() override;

    void Start(const std::string& code, ExchangeDone done) override;
    void Stop(int64_t press_token, const std::string& code, ExchangeDone done) override;
    void StopQuick(ExchangeDone done) override;
    void SetLanguage(const std::string& code, ExchangeDone done) override;

    // Waits until no exchange runs; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) { return workers_.WaitIdle(timeout); }

private:
    void Run(std::string command, int reply_max, std::chrono::milliseconds reply_limit, ExchangeDone done);

    std::string host_;
    std::string port_;
    SpeechServiceLimits limits_;
    ui::WorkerPool workers_;  // last: its workers use the fields above
};

// The stop command for a press at calendar second `press_token`: the token's low 32 bits
// as unsigned decimal.
std::string StopCommand(int64_t press_token, const std::string& code);

}  // namespace parlomo
