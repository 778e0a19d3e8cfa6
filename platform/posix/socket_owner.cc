// The owner of a loopback peer from Linux's socket table, asked through the sock_diag netlink
// family: an exact lookup of one connection, so nothing else in the table is read or parsed.
#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace parlomo {
namespace {

// One end of a connection as the socket table names it, address and port in network order
// (an IPv4 address fills the first word).
struct Endpoint {
    uint32_t address[4] = {0, 0, 0, 0};
    uint16_t port = 0;
};

struct Connection {
    int family = AF_UNSPEC;  // IPv4-mapped connections are asked as AF_INET
    Endpoint local, remote;
    std::string text;  // "127.0.0.1:40000 -> 127.0.0.1:2225", for messages
};

// What the table holds for one socket.
struct TableEntry {
    uint8_t state = 0;
    uint32_t uid = 0;
    uint32_t inode = 0;  // 0 when no process holds the socket: not accepted yet, or closed
    uint16_t local_port = 0, remote_port = 0;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool IsLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool IsV4Mapped(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 &&
           IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
}

std::string Describe(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

// `as_v4`: an IPv4-mapped IPv6 address is given as the IPv4 address it maps.
Endpoint ToEndpoint(const sockaddr_storage& address, bool as_v4) {
    Endpoint end;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        end.address[0] = v4.sin_addr.s_addr;
        end.port = v4.sin_port;
        return end;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (as_v4)
        std::memcpy(&end.address[0], &v6.sin6_addr.s6_addr[12], 4);
    else
        std::memcpy(end.address, v6.sin6_addr.s6_addr, 16);
    end.port = v6.sin6_port;
    return end;
}

int GetIntOption(int fd, int option, int* value) {
    socklen_t length = sizeof *value;
    return getsockopt(fd, SOL_SOCKET, option, value, &length) == 0 ? 0 : errno;
}

SysStatus ReadConnection(int fd, Connection* connection) {
    const std::string what = "socket " + std::to_string(fd);
    int type = 0, domain = 0, protocol = 0;
    if (int error = GetIntOption(fd, SO_TYPE, &type)) return SysStatus::Failed(DescribeError(what, error), error);
    if (int error = GetIntOption(fd, SO_DOMAIN, &domain))
        return SysStatus::Failed(DescribeError(what, error), error);
    if (int error = GetIntOption(fd, SO_PROTOCOL, &protocol))
        return SysStatus::Failed(DescribeError(what, error), error);
    if (type != SOCK_STREAM || (domain != AF_INET && domain != AF_INET6) || protocol != IPPROTO_TCP)
        return SysStatus::Failed(what + " is not a TCP socket over IPv4 or IPv6", EPROTOTYPE);

    sockaddr_storage local{}, remote{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return SysStatus::Failed(DescribeError(what + ": its own address", errno), errno);
    length = sizeof remote;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0)
        return SysStatus::Failed(DescribeError(what + ": its peer", errno), errno);
    connection->text = Describe(local) + " -> " + Describe(remote);
    if (!IsLoopback(local) || !IsLoopback(remote))
        return SysStatus::Failed(what + " (" + connection->text + ") is not a loopback connection", EADDRNOTAVAIL);

    // Connections of IPv4 clients to a dual-stack socket sit in the IPv4 part of the table.
    const bool as_v4 = IsV4Mapped(local) && IsV4Mapped(remote);
    connection->family = as_v4 ? AF_INET : domain;
    connection->local = ToEndpoint(local, as_v4);
    connection->remote = ToEndpoint(remote, as_v4);
    return SysStatus::Ok();
}

// Asks the table for the TCP socket whose own end is `own` and whose other end is `other`;
// an empty `other` asks for the socket listening on `own`. `*found` is false when the table
// has none.
SysStatus LookUp(int family, const Endpoint& own, const Endpoint& other, TableEntry* entry, bool* found) {
    *found = false;
    Descriptor table(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (table.get() < 0) return SysStatus::Failed(DescribeError("the socket table (netlink)", errno), errno);
    // The kernel answers while handling the request; the bound only guards against one
    // that never does.
    timeval bound{5, 0};
    setsockopt(table.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;  // one exact socket, not a dump
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = static_cast<uint8_t>(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = own.port;
    request.body.id.idiag_dport = other.port;
    std::memcpy(request.body.id.idiag_src, own.address, sizeof own.address);
    std::memcpy(request.body.id.idiag_dst, other.address, sizeof other.address);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = sendto(table.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return SysStatus::Failed(DescribeError("asking the socket table", errno), errno);

    alignas(nlmsghdr) char answer[8192];
    ssize_t length;
    do {
        length = recv(table.get(), answer, sizeof answer, 0);
    } while (length < 0 && errno == EINTR);
    if (length < 0) return SysStatus::Failed(DescribeError("reading the socket table's answer", errno), errno);

    auto* message = reinterpret_cast<nlmsghdr*>(answer);
    int left = static_cast<int>(length);
    for (; NLMSG_OK(message, left); message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
        if (message->nlmsg_type == NLMSG_ERROR) {
            if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) break;
            int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
            if (error == ENOENT) return SysStatus::Ok();  // no such socket
            return SysStatus::Failed(DescribeError("the socket table", error), error);
        }
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            break;
        const auto* row = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        entry->state = row->idiag_state;
        entry->uid = row->idiag_uid;
        entry->inode = row->idiag_inode;
        entry->local_port = row->id.idiag_sport;
        entry->remote_port = row->id.idiag_dport;
        *found = true;
        return SysStatus::Ok();
    }
    return SysStatus::Failed("the socket table gave an answer that could not be read", EPROTO);
}

// The kernel's state of a half-made connection (its SYN answered, the last ACK not yet in);
// the C library's list of states stops before it.
constexpr uint8_t kNewSynRecv = TCP_CLOSING + 1;

// States of a connection a server's listening socket holds until it is accepted.
bool AwaitsAccept(uint8_t state) {
    return state == TCP_ESTABLISHED || state == TCP_SYN_RECV || state == TCP_CLOSE_WAIT || state == kNewSynRecv;
}

}  // namespace

SysStatus LoopbackPeerOwner(int socket_fd, uid_t* owner) {
    Connection connection;
    if (SysStatus status = ReadConnection(socket_fd, &connection); !status) return status;

    TableEntry peer;
    bool found = false;
    if (SysStatus status = LookUp(connection.family, connection.remote, connection.local, &peer, &found); !status)
        return status;
    // A lookup that misses the connection may fall back on a listening socket on the peer's
    // port; the ports tell the connection itself from it.
    if (!found || peer.local_port != connection.remote.port || peer.remote_port != connection.local.port)
        return SysStatus::Failed("no socket at the other end of " + connection.text + " in the socket table", ENOENT);
    if (peer.inode != 0 && peer.state != TCP_LISTEN && peer.state != TCP_TIME_WAIT) {
        *owner = peer.uid;
        return SysStatus::Ok();
    }
    if (!AwaitsAccept(peer.state))
        return SysStatus::Failed("the other end of " + connection.text + " has been closed", ENOENT);

    // Not accepted yet: the table gives such a socket no owner (or root) until a process
    // takes it, and it will be the listening socket's owner's.
    TableEntry listener;
    if (SysStatus status = LookUp(connection.family, connection.remote, Endpoint{}, &listener, &found); !status)
        return status;
    if (!found || listener.state != TCP_LISTEN || listener.inode == 0)
        return SysStatus::Failed("the other end of " + connection.text + " waits for a listener that is gone", ENOENT);
    *owner = listener.uid;
    return SysStatus::Ok();
}

}  // namespace parlomo
