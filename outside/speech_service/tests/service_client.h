#pragma once
// A client that talks to the speech service the way Parlomo does: one connection per
// command, the text sent in one piece without terminator, at most one receive, close.
#include <optional>
#include <string>

namespace speechtest {

// Connects to 127.0.0.1:`port`, sends `text`, and when `max_reply` > 0 does one receive
// of up to that many bytes (empty when the service closed without answering). Receives
// give up after 60 s so that a stuck service fails the test instead of hanging it.
// nullopt when the connection or the send failed.
std::optional<std::string> Exchange(int port, const std::string& text, size_t max_reply = 10000);

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeTcpPort();

// An open connection that has sent `text` (maybe nothing) and is then left alone,
// as a slow or stuck client would. Closed on destruction.
class IdleClient {
public:
    IdleClient(int port, const std::string& text);
    ~IdleClient();
    IdleClient(const IdleClient&) = delete;
    IdleClient& operator=(const IdleClient&) = delete;
    bool connected() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace speechtest
