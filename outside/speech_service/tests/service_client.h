#pragma once
// A client that misbehaves on purpose: it connects, sends part of a command or nothing,
// and then stalls, as a slow or stuck client would. (A well-behaved exchange is
// testsupport::TcpExchange.)
#include <string>

namespace speechtest {

// An open connection that has sent `text` (maybe nothing) and is then left alone.
// Closed on destruction.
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
