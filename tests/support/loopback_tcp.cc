/*
 * These are client-side TCP helpers for 127.0.0.1. ConnectLoopback opens a connected socket, and
 * TcpExchange uses it for one send and at most one bounded receive. ReservedPort holds a port that
 * is bound but never listened on, so connections to it are refused. FreeTcpPort reads the port of
 * a ReservedPort that is closed again at once.
 */
#include "tests/support/loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> TcpExchange(int port, const std::string& text, size_t max_reply,
                                       std::chrono::seconds timeout) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return std::nullopt;
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test. A short
    // send is treated like an error.
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return std::nullopt;
    }
    std::string reply;
    if (max_reply > 0) {
        // SO_RCVTIMEO bounds the single recv. A timeout or error (n < 0) and a peer close (n == 0)
        // both give an empty reply. For example, with max_reply 10000 and a 12-byte answer, the
        // reply is resized to 12 bytes.
        timeval limit{static_cast<time_t>(timeout.count()), 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        reply.resize(max_reply);
        ssize_t n = recv(fd, reply.data(), max_reply, 0);
        reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return reply;
}

ReservedPort::ReservedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port field stays zero, so bind lets the system pick a free port, and getsockname reads
    // back which one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort() {
    if (fd_ >= 0) close(fd_);
}

// The temporary ReservedPort is destroyed at the end of this expression, so its port is released
// before the caller gets the number.
int FreeTcpPort() { return ReservedPort().port(); }

}  // namespace testsupport
