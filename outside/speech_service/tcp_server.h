#pragma once
// The service's listening socket on the loopback interface. Each connection carries one
// command and is served on a short-lived thread of its own, up to a limit, so a slow
// recognition or a silent client holds up nobody else. Only connections from processes of
// the user the service runs as (its effective user id) are served: any other is closed
// unread and unanswered, and logged (peer_admission.h).
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "outside/speech_service/command_reader.h"
#include "outside/speech_service/speech_service.h"

namespace speech {

class TcpServer {
public:
    TcpServer(SpeechService* service, ConnectionLimits limits);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free port). False with the cause in `error`.
    bool Listen(uint16_t port, std::string* error);
    uint16_t port() const { return port_; }

    // Accepts connections until `stop_fd` becomes readable, then waits up to `grace`
    // for running connections. Returns true when none is left running.
    bool Serve(int stop_fd, std::chrono::milliseconds grace);

private:
    // Whether the connection's process runs as this service's user; logs a refusal.
    bool Admitted(int fd, unsigned long number);
    void ServeConnection(int fd, unsigned long number);

    SpeechService* service_;
    ConnectionLimits limits_;
    const uid_t user_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable idle_;
    int active_ = 0;
};

}  // namespace speech
