#pragma once
// TCP on 127.0.0.1 from the client's side, as the suites and benchmarks talk to the speech
// service and its stand-ins: one connection per command, the text sent in one piece without
// terminator, at most one receive, close.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace testsupport {

// A socket connected to 127.0.0.1:`port` (the caller closes it), or -1.
int ConnectLoopback(int port);

// Connects to 127.0.0.1:`port`, sends `text`, and when `max_reply` > 0 does one receive of
// up to that many bytes (empty when the peer closed without answering). The receive gives
// up after `timeout`, so that a stuck peer fails the caller instead of hanging it.
// nullopt when the connection or the send failed.
std::optional<std::string> TcpExchange(int port, const std::string& text, size_t max_reply = 10000,
                                       std::chrono::seconds timeout = std::chrono::seconds(60));

// A port on 127.0.0.1 bound but never listened on, for as long as the object lives:
// connections to it are refused, and nothing else can take it meanwhile.
class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on right now (another program may take it
// before the caller does).
int FreeTcpPort();

}  // namespace testsupport
