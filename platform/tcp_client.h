#pragma once
// The short TCP exchanges with the local speech service: connect, send one command, read
// at most one reply, close.
//
// Time-outs: the original waited without limit; here a connect gives up after
// `connect_timeout` and a receive after `receive_timeout` (sending is bounded by the
// receive time-out too), so a service that accepts and then stays silent cannot hold a
// worker thread for ever. A peer that has gone away makes a send fail instead of raising
// SIGPIPE.
//
// The service's port is open to every user of the machine: PeerOwner tells whose process
// answered, so that a caller can notice it reached another user's service.
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys_status.h"

namespace parlomo {

// A connection failure. `kind` is 1 for every one of them; `system_error` is the errno
// of the failing call (0 when the failure did not come from one).
class ConnException : public std::exception {
public:
    ConnException(int kind, std::string message, int system_error)
        : kind_(kind), message_(std::move(message)), system_error_(system_error) {}
    const char* what() const noexcept override { return message_.c_str(); }
    int kind() const { return kind_; }
    const std::string& message() const { return message_; }
    int system_error() const { return system_error_; }

private:
    int kind_;
    std::string message_;
    int system_error_;
};

inline constexpr char kNoServiceEntry[] = "can't get service entry ";
inline constexpr char kNoHostEntry[] = "can't get host entry";
inline constexpr char kNoProtocolEntry[] = "can't get protocol entry ";
inline constexpr char kNoSocket[] = "can't create socket ";
inline constexpr char kNoConnection[] = "can't connect to server ";

struct TcpTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds receive{10000};
};

class SocketConnector {
public:
    // Resolves and connects; returns the connected socket (the caller owns it) or throws
    // ConnException:
    //   service  a name from the services database for `protocol`, else a decimal port
    //            ("2225"); no entry and no port in 1..65535 throws kNoServiceEntry;
    //   host     an IPv4 address of the name (getaddrinfo), else a dotted address;
    //            neither throws kNoHostEntry;
    //   protocol "tcp" or "udp" (a datagram socket); unknown throws kNoProtocolEntry.
    int Connect(const std::string& host, const std::string& service, const std::string& protocol,
                std::chrono::milliseconds connect_timeout = TcpTimeouts{}.connect);
    // Set to -1 by the client when a connect fails.
    int socket = -1;
    std::string host, service, protocol;
};

class TcpClient {
public:
    TcpClient(std::string host, std::string port, TcpTimeouts timeouts = {});
    ~TcpClient();  // shutdown and close; errors ignored
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Connects, unless already connected. False when the connection failed; the socket
    // then stays -1.
    bool Connect();
    // Connects (when not yet connected) and sends all of `text` (no terminator, no line
    // end). False when the connection or the send failed; after a failed connection the
    // socket stays -1.
    bool Send(std::string_view text);
    // One receive of at most `size` bytes into `buffer`, which must hold `size` + 1 bytes:
    // a NUL is stored after what arrived. Returns the count (0: the peer closed), or -1
    // when there is no socket, on an error and when nothing arrived in time.
    int Receive(char* buffer, int size);

    // The user id owning the other end of the connection (LoopbackPeerOwner in
    // platform/socket_owner.h), asked once connected (Connect or Send). nullopt when it
    // cannot be told: no connection (before connecting, after a failed connection: ENOTCONN),
    // a host that is not on loopback, or an owner the system cannot name; `cause`, when
    // given, then receives why.
    // The service asks the same of this end, and can only while it is open: a command that
    // expects no reply should still wait for the service to close (Receive returns 0)
    // before the client goes, or the service may no longer tell whose it was, and refuse it.
    std::optional<uid_t> PeerOwner(SysStatus* cause = nullptr) const;

    // Makes a Send or Receive that waits, now or later, end at once with a failure: for
    // closing a program without waiting out the time-outs. The only call that may come
    // from another thread. A connect in progress still ends within its own time-out.
    void Interrupt();

    int socket() const { return socket_; }
    // errno of the last failure (connect, send or receive), 0 when none.
    int last_error() const { return last_error_; }
    // Whether the last failure was a receive (or send) that ran out of time.
    bool timed_out() const { return last_error_ == EAGAIN || last_error_ == EWOULDBLOCK; }
    // The last failure as a text for a log line ("" when none).
    const std::string& last_failure() const { return last_failure_; }

private:
    int socket_ = -1;
    std::string host_;
    std::string port_;
    TcpTimeouts timeouts_;
    SocketConnector connector_;
    int last_error_ = 0;
    std::string last_failure_;
    std::mutex interrupt_mutex_;  // guards socket_ changes against Interrupt
    bool interrupted_ = false;
};

}  // namespace parlomo
