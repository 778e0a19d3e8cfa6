// Whose process is at the other end of a loopback connection, against real sockets and, when
// the suite runs as root, real processes of another user.
#include "platform/socket_owner.h"
#include "platform/tcp_client.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/nobody_child.h"
#include "tests/support/unique_fd.h"
#include "tests/support/wait_until.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace parlomo {
namespace {

using namespace std::chrono_literals;

// The uid the tests expect a lookup to report for a socket held by a NobodyChild, compared with
// what LoopbackPeerOwner and TcpClient::PeerOwner return.
constexpr uid_t kNobody = testsupport::kNobodyUser;
// Serves as the poll() timeout in AcceptWithin and ReadWithin and as the limit given to
// NobodyChild::Wait, so no step of a test can block indefinitely.
constexpr int kBoundMs = 30000;  // generous: only a broken lookup or child ever waits this long

using Fd = testsupport::UniqueFd;
using testsupport::NobodyChild;

// Where the tests listen and connect: 127.0.0.1, ::1, and IPv4 loopback on an IPv6 socket
// (an IPv4 client of a dual-stack service).
enum class Route { kIPv4, kIPv6, kIPv4ToDualStack };

// Holds an address of either family. The length is the size of the family-specific struct that was
// filled in, which bind and connect take instead of the size of the whole storage.
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

Address LoopbackAddress(int family, bool v4_mapped, uint16_t port) {
    Address a;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(a.storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(a.storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        inet_pton(AF_INET6, v4_mapped ? "::ffff:127.0.0.1" : "::1", &v6.sin6_addr);
        a.length = sizeof v6;
    }
    return a;
}

// A TCP socket listening on loopback at a free port; -1 with errno when it cannot.
int ListenOn(Route route, uint16_t* port) {
    const int family = route == Route::kIPv4 ? AF_INET : AF_INET6;
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Clearing IPV6_V6ONLY before bind lets this socket take the IPv4-mapped address, and so
    // accept clients that connect to plain 127.0.0.1.
    if (route == Route::kIPv4ToDualStack) {
        int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    Address a = LoopbackAddress(family, route == Route::kIPv4ToDualStack, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a.storage), a.length) != 0 || listen(fd, 8) != 0) {
        // close() may overwrite errno, so the bind or listen error is put back. The caller
        // recognises a missing IPv6 loopback by EADDRNOTAVAIL.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    // Port 0 let bind choose the port; getsockname reads it back. The length is reset to the full
    // storage size because it is an in-out argument.
    a.length = sizeof a.storage;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a.storage), &a.length);
    *port = ntohs(a.storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(a.storage).sin_port
                                                 : reinterpret_cast<sockaddr_in6&>(a.storage).sin6_port);
    return fd;
}

int ConnectTo(Route route, uint16_t port) {
    const int family = route == Route::kIPv6 ? AF_INET6 : AF_INET;
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Address a = LoopbackAddress(family, false, port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a.storage), a.length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// accept() that gives up (-1) when nobody connects within the bound.
int AcceptWithin(int listen_fd) {
    pollfd p{listen_fd, POLLIN, 0};
    if (poll(&p, 1, kBoundMs) != 1) return -1;
    return accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// One read of a socket or pipe that gives up (-1) after the bound; 0 at its end.
ssize_t ReadWithin(int fd, char* buffer, size_t size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kBoundMs) != 1) return -1;
    return read(fd, buffer, size);
}

struct Owner {
    SysStatus status;
    uid_t uid;
};

Owner OwnerOfPeer(int fd) {
    // Seeded before the call so that the EXPECT below can see whether a failing lookup wrote to
    // the uid.
    constexpr uid_t kUntouched = 4242;
    Owner owner{SysStatus::Ok(), kUntouched};
    owner.status = LoopbackPeerOwner(fd, &owner.uid);
    if (!owner.status) {
        EXPECT_EQ(owner.uid, kUntouched) << "an unknown owner leaves the output alone";
    }
    return owner;
}

#define SKIP_UNLESS_ROOT()                                                \
    if (!testsupport::RunningAsRoot()) {                                  \
        GTEST_SKIP() << "only root can start a process of another user"; \
    }

// For each route, the owner is looked up from the client before accept, while the connection still
// waits in the listener's queue. It is then looked up from both ends after accept. Every lookup
// must give this process's effective uid.
TEST(LoopbackPeerOwner, SameUserOnEveryRoute) {
    struct {
        const char* name;
        Route route;
    } cases[] = {
        {"IPv4", Route::kIPv4},
        {"IPv6", Route::kIPv6},
        {"IPv4 client of a dual-stack socket", Route::kIPv4ToDualStack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t port = 0;
        Fd listener(ListenOn(c.route, &port));
        // Binding ::1 or the mapped address fails with EADDRNOTAVAIL on a host without IPv6
        // loopback; that route is logged and skipped instead of failing the test.
        if (listener.get() < 0 && errno == EADDRNOTAVAIL) {
            GTEST_LOG_(INFO) << "no IPv6 loopback here; " << c.name << " not tried";
            continue;
        }
        ASSERT_GE(listener.get(), 0) << std::strerror(errno);
        Fd client(ConnectTo(c.route, port));
        ASSERT_GE(client.get(), 0) << std::strerror(errno);

        // A loopback connect completes before accept, so the client's peer here is still
        // unaccepted, and the lookup must already find it.
        Owner waiting = OwnerOfPeer(client.get());
        ASSERT_TRUE(waiting.status) << "not accepted yet: " << waiting.status.message;
        EXPECT_EQ(waiting.uid, geteuid());

        Fd served(AcceptWithin(listener.get()));
        ASSERT_GE(served.get(), 0);
        for (int end : {client.get(), served.get()}) {
            Owner owner = OwnerOfPeer(end);
            ASSERT_TRUE(owner.status) << owner.status.message;
            EXPECT_EQ(owner.uid, geteuid());
        }
    }
}

// Root starts a child as kNobody, and the child connects to a listener here. The peer of the
// accepted end must be reported as kNobody, not root.
TEST(LoopbackPeerOwner, ClientOfAnotherUser) {
    SKIP_UNLESS_ROOT();
    uint16_t port = 0;
    Fd listener(ListenOn(Route::kIPv4, &port));
    ASSERT_GE(listener.get(), 0);
    // The child keeps its connection open until this side closes it.
    NobodyChild child([port] {
        // Exit codes: 1 when the connect fails, 2 when no end of file arrives within the bound, 0
        // when it does. Waiting on that read keeps the child's socket open while the parent looks
        // it up.
        int fd = ConnectTo(Route::kIPv4, port);
        if (fd < 0) return 1;
        char byte;
        return ReadWithin(fd, &byte, 1) == 0 ? 0 : 2;
    });
    ASSERT_TRUE(child.started());
    Fd served(AcceptWithin(listener.get()));
    ASSERT_GE(served.get(), 0) << "the child did not connect";
    Owner owner = OwnerOfPeer(served.get());
    ASSERT_TRUE(owner.status) << owner.status.message;
    EXPECT_EQ(owner.uid, kNobody);
    served.reset();
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(kBoundMs)), 0);
}

// The program's view: its client reaches a service that another user runs, before that
// service has accepted the connection and after.
TEST(LoopbackPeerOwner, ServiceOfAnotherUserThroughTheClient) {
    SKIP_UNLESS_ROOT();
    // port_pipe carries the child's port to this side. done_pipe carries one byte that tells the
    // child to accept, and its closing then tells the child to finish.
    int port_pipe[2], done_pipe[2];
    ASSERT_EQ(pipe2(port_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done_pipe, O_CLOEXEC), 0);
    Fd port_in(port_pipe[0]), port_out(port_pipe[1]), done_in(done_pipe[0]), done_out(done_pipe[1]);

    // Listens, says where, accepts one client once told to (a byte on the done pipe),
    // greets it, and ends when this side closes the done pipe.
    NobodyChild child([&] {
        // Each side closes the pipe ends it does not use. Without this, the child's own copy of
        // done_out would stop its final read from ever seeing end of file.
        port_in.reset();
        done_out.reset();
        uint16_t port = 0;
        Fd listener(ListenOn(Route::kIPv4, &port));
        if (listener.get() < 0 || write(port_out.get(), &port, sizeof port) != sizeof port) return 1;
        char byte;
        if (ReadWithin(done_in.get(), &byte, 1) != 1) return 2;
        Fd client(AcceptWithin(listener.get()));
        if (client.get() < 0 || send(client.get(), "!", 1, MSG_NOSIGNAL) != 1) return 3;
        // Exit codes: 1 when it cannot listen or report the port, 2 when no go-ahead byte arrives,
        // 3 when the accept or greeting fails, 4 when no end of file arrives on done_pipe, 0 on
        // success.
        return ReadWithin(done_in.get(), &byte, 1) == 0 ? 0 : 4;
    });
    ASSERT_TRUE(child.started());
    // With its own write end closed, this side's read gets 0 at once if the child dies before
    // writing the port, instead of waiting out the bound.
    port_out.reset();
    done_in.reset();
    uint16_t port = 0;
    ASSERT_EQ(ReadWithin(port_in.get(), reinterpret_cast<char*>(&port), sizeof port), ssize_t(sizeof port))
        << "the child did not listen";

    TcpClient client("127.0.0.1", std::to_string(port));
    ASSERT_TRUE(client.Send("start|en_US"));
    SysStatus cause;
    // The child has not yet been told to accept, so the connection is still in its listen queue;
    // the owner must already be kNobody.
    EXPECT_EQ(client.PeerOwner(&cause), std::optional<uid_t>(kNobody)) << "not accepted yet: " << cause.message;

    // The go-ahead byte makes the child accept and greet. Receiving the greeting proves the accept
    // happened before the second lookup.
    ASSERT_EQ(write(done_out.get(), "a", 1), 1);
    char greeting[2];
    ASSERT_EQ(client.Receive(greeting, 1), 1) << "the child did not accept";
    EXPECT_EQ(client.PeerOwner(&cause), std::optional<uid_t>(kNobody)) << "accepted: " << cause.message;
    done_out.reset();
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(kBoundMs)), 0);
}

// On each descriptor below no loopback TCP peer can be found. Every lookup must fail with the
// listed errno and a non-empty message, and must leave the uid untouched, which OwnerOfPeer
// checks.
TEST(LoopbackPeerOwner, UnknownWithTheCause) {
    uint16_t port = 0;
    Fd listener(ListenOn(Route::kIPv4, &port));
    ASSERT_GE(listener.get(), 0);

    // Far above the descriptors in use, so that none of those opened below takes its number.
    const int closed_number = fcntl(listener.get(), F_DUPFD_CLOEXEC, 900);
    ASSERT_GE(closed_number, 900);
    close(closed_number);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    Fd pipe_in(pipe_ends[0]), pipe_out(pipe_ends[1]);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Fd unix_end(pair[0]), unix_other(pair[1]);
    // connect on a UDP socket only sets its default peer, here the TCP listener's port. Nobody has
    // to listen, and the result is a connected socket that is not TCP.
    Fd udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    Address to_listener = LoopbackAddress(AF_INET, false, port);
    ASSERT_EQ(connect(udp.get(), reinterpret_cast<sockaddr*>(&to_listener.storage), to_listener.length), 0);
    Fd unconnected(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));

    // A connection whose other end has been closed: its end of file has arrived here.
    Fd abandoned(ConnectTo(Route::kIPv4, port));
    ASSERT_GE(abandoned.get(), 0);
    // The accepted end is closed at once. Reading 0 on the client confirms that its end of file
    // arrived before the lookup that expects ENOENT.
    close(AcceptWithin(listener.get()));
    char byte;
    ASSERT_EQ(ReadWithin(abandoned.get(), &byte, 1), 0);

    struct {
        const char* name;
        int fd;
        int error_code;
    } cases[] = {
        {"closed descriptor", closed_number, EBADF},
        {"pipe", pipe_in.get(), ENOTSOCK},
        {"Unix stream socket", unix_end.get(), EPROTOTYPE},
        {"UDP socket", udp.get(), EPROTOTYPE},
        {"TCP socket never connected", unconnected.get(), ENOTCONN},
        {"TCP connection closed at the other end", abandoned.get(), ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner = OwnerOfPeer(c.fd);
        EXPECT_FALSE(owner.status);
        EXPECT_EQ(owner.status.error_code, c.error_code) << owner.status.message;
        EXPECT_FALSE(owner.status.message.empty());
    }
}

// PeerOwner must give nullopt with ENOTCONN both after a refused connection and before the first
// Send. Once Send has connected to a listener here, which never accepts, it must give this
// process's uid with a successful cause.
TEST(TcpClient, PeerOwnerOnlyWithAConnection) {
    testsupport::ReservedPort closed;  // refuses connections
    TcpClient refused("127.0.0.1", std::to_string(closed.port()));
    EXPECT_FALSE(refused.Send("start|en_US"));
    SysStatus cause;
    EXPECT_EQ(refused.PeerOwner(&cause), std::nullopt) << "after a failed connection";
    EXPECT_EQ(cause.error_code, ENOTCONN);

    uint16_t port = 0;
    Fd listener(ListenOn(Route::kIPv4, &port));
    ASSERT_GE(listener.get(), 0);
    TcpClient client("localhost", std::to_string(port));
    EXPECT_EQ(client.PeerOwner(&cause), std::nullopt) << "before Send";
    EXPECT_EQ(cause.error_code, ENOTCONN);
    ASSERT_TRUE(client.Send("start|en_US"));
    EXPECT_EQ(client.PeerOwner(&cause), std::optional<uid_t>(geteuid())) << cause.message;
    EXPECT_TRUE(cause);
}

}  // namespace
}  // namespace parlomo
