/*
 * Opens IPv4 sockets and runs a blocking TCP client over them. SocketConnector::Connect resolves
 * the service, the host and the protocol, then connects within a time limit, and throws
 * ConnException on any failure. TcpClient turns those throws into last_error_ and last_failure_,
 * connects lazily on the first Send, and applies its timeouts to the connected socket.
 * interrupt_mutex_ guards interrupted_ and socket_ between Interrupt, Connect and the destructor,
 * and a shutdown stops the traffic on a socket that is already open.
 */
#include "platform/tcp_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/socket_owner.h"

namespace parlomo {
namespace {

// Every failure of SocketConnector::Connect goes out through here with code 1, and with the errno
// when one is known.
[[noreturn]] void Throw(const char* message, int error = 0) { throw ConnException(1, message, error); }

// Network-order port of `service`, 0 when there is none.
uint16_t ResolvePort(const std::string& service, const std::string& protocol) {
    // The reentrant lookup fills `entry` from `buffer`; s_port already comes in network order, so
    // it is returned without htons.
    struct servent entry;
    struct servent* found = nullptr;
    char buffer[1024];
    if (getservbyname_r(service.c_str(), protocol.c_str(), &entry, buffer, sizeof buffer, &found) == 0 &&
        found)
        return static_cast<uint16_t>(found->s_port);
    // The decimal text, as atoi reads it; ports outside 1..65535 are refused rather than
    // cut to 16 bits, which would connect somewhere nobody asked for.
    long port = std::strtol(service.c_str(), nullptr, 10);
    // Refuses "0", "70000" and any text with no leading digits, so the caller reports
    // kNoServiceEntry; "8080" gives htons(8080).
    if (port <= 0 || port > 65535) return 0;
    return htons(static_cast<uint16_t>(port));
}

bool ResolveHost(const std::string& host, in_addr* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    // Only the first IPv4 result is used. The list is freed on both paths, so no lookup leaks it.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result) {
        *address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
        freeaddrinfo(result);
        return true;
    }
    if (result) freeaddrinfo(result);
    return inet_pton(AF_INET, host.c_str(), address) == 1;
}

int ResolveProtocol(const std::string& protocol) {
    struct protoent entry;
    struct protoent* found = nullptr;
    char buffer[1024];
    if (getprotobyname_r(protocol.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->p_proto;
    // A system without /etc/protocols still knows these two.
    if (protocol == "tcp") return IPPROTO_TCP;
    if (protocol == "udp") return IPPROTO_UDP;
    return -1;
}

// connect() bounded by `timeout`; returns 0 or the errno of the failure.
int ConnectWithin(int fd, const sockaddr_in& address, std::chrono::milliseconds timeout) {
    int flags = fcntl(fd, F_GETFL);
    // The socket is non-blocking only while connecting, so that connect() returns EINPROGRESS at
    // once instead of waiting for the kernel's own timeout.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // The deadline is fixed once, so a poll cut short by a signal resumes with only the
            // time that is left. For example, 3000 ms with a signal after 1200 ms waits about 1800
            // ms more.
            auto deadline = std::chrono::steady_clock::now() + timeout;
            int ready;
            do {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
            } while (ready < 0 && errno == EINTR);
            if (ready < 0) {
                error = errno;
            } else if (ready == 0) {
                error = ETIMEDOUT;
            } else {
                // Writability only means the attempt has ended; SO_ERROR holds its outcome, where
                // 0 means connected.
                socklen_t length = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
    }
    // Restores blocking mode for later sends and receives; a failed connect leaves it as it is,
    // since the caller closes the socket then.
    if (error == 0 && fcntl(fd, F_SETFL, flags) < 0) error = errno;
    return error;
}

// 1500 ms gives 1 s and 500000 µs.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv;
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

int SocketConnector::Connect(const std::string& host_text, const std::string& service_text,
                             const std::string& protocol_text,
                             std::chrono::milliseconds connect_timeout) {
    // The fields take the new values before any lookup, so they name the last attempt even when it
    // throws.
    host = host_text;
    service = service_text;
    protocol = protocol_text;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ResolvePort(service, protocol);
    if (address.sin_port == 0) Throw(kNoServiceEntry);
    if (!ResolveHost(host, &address.sin_addr)) Throw(kNoHostEntry);
    int number = ResolveProtocol(protocol);
    if (number < 0) Throw(kNoProtocolEntry);
    // Any protocol other than "udp" gets a stream socket.
    int type = protocol == "udp" ? SOCK_DGRAM : SOCK_STREAM;

    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, number);
    if (fd < 0) Throw(kNoSocket, errno);
    // The descriptor is closed before throwing, so a failed attempt leaves no socket open.
    if (int error = ConnectWithin(fd, address, connect_timeout); error != 0) {
        close(fd);
        Throw(kNoConnection, error);
    }
    socket = fd;
    return fd;
}

TcpClient::TcpClient(std::string host, std::string port, TcpTimeouts timeouts)
    : host_(std::move(host)), port_(std::move(port)), timeouts_(timeouts) {}

TcpClient::~TcpClient() {
    // Takes the lock so that closing cannot run while Interrupt is shutting down the same
    // descriptor.
    std::lock_guard lock(interrupt_mutex_);
    if (socket_ < 0) return;
    shutdown(socket_, SHUT_RDWR);
    close(socket_);
}

bool TcpClient::Connect() {
    // Already connected: the call is a no-op, which lets Send call it every time.
    if (socket_ >= 0) return true;
    {
        std::lock_guard lock(interrupt_mutex_);
        if (interrupted_) {
            last_error_ = ECANCELED;
            last_failure_ = "connection to " + host_ + ":" + port_ + " interrupted";
            return false;
        }
    }
    int fd;
    try {
        // Runs without the lock, because it may block for up to the connect timeout and Interrupt
        // must still be able to run meanwhile.
        fd = connector_.Connect(host_, port_, "tcp", timeouts_.connect);
    } catch (const ConnException& e) {
        // Forgets any descriptor from an earlier call; the connector has already closed the one
        // that failed.
        connector_.socket = -1;
        last_error_ = e.system_error();
        last_failure_ = DescribeError(e.message() + host_ + ":" + port_, e.system_error());
        return false;
    }
    // The receive timeout bounds both directions; the setsockopt results are not checked.
    timeval tv = ToTimeval(timeouts_.receive);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // socket_ becomes visible only under the lock, so an Interrupt that comes in between is either
    // seen here or sees the new socket.
    std::lock_guard lock(interrupt_mutex_);
    socket_ = fd;
    // Interrupted while connecting: what comes next fails at once.
    if (interrupted_) shutdown(socket_, SHUT_RDWR);
    return true;
}

void TcpClient::Interrupt() {
    std::lock_guard lock(interrupt_mutex_);
    interrupted_ = true;
    // The flag alone blocks later connects; the shutdown also ends traffic on a socket that is
    // already open.
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

bool TcpClient::Send(std::string_view text) {
    // Connecting on demand means the first Send can fail with a connect error in last_failure_.
    if (!Connect()) return false;
    size_t done = 0;
    while (done < text.size()) {
        // send() may take only part of the text, so the loop resumes at `done`. MSG_NOSIGNAL makes
        // a closed peer an EPIPE error instead of a SIGPIPE.
        ssize_t n = ::send(socket_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            last_error_ = errno;
            last_failure_ = DescribeError("send to " + host_ + ":" + port_, errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int TcpClient::Receive(char* buffer, int size) {
    // Never connects, so Receive before a successful Send or Connect returns -1 and leaves
    // last_error_ unchanged.
    if (socket_ < 0 || buffer == nullptr || size < 0) return -1;
    ssize_t n;
    do {
        // A return of 0 means the peer closed the connection; it is passed up as 0.
        n = recv(socket_, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        last_error_ = errno;
        last_failure_ = DescribeError("receive from " + host_ + ":" + port_, errno);
        return -1;
    }
    // The NUL goes after the bytes read, so `buffer` needs room for size + 1 bytes.
    buffer[n] = '\0';
    return static_cast<int>(n);
}

std::optional<uid_t> TcpClient::PeerOwner(SysStatus* cause) const {
    uid_t owner = 0;
    // With no socket the cause is ENOTCONN; otherwise the owner and the status come from
    // LoopbackPeerOwner.
    SysStatus status = socket_ < 0 ? SysStatus::Failed("no connection to " + host_ + ":" + port_, ENOTCONN)
                                   : LoopbackPeerOwner(socket_, &owner);
    // The cause is stored on success too, so a caller can always read it.
    if (cause) *cause = status;
    if (!status) return std::nullopt;
    return owner;
}

}  // namespace parlomo
