// The speech service client's socket layer against real loopback servers.
#include "platform/tcp_client.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/wait_until.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace parlomo {
namespace {

using namespace std::chrono_literals;

// Listens on 127.0.0.1 at a free port; serves exactly `connections` clients with `serve`
// on its own thread, then stops.
class LoopbackServer {
public:
    using Handler = std::function<void(int client)>;

    explicit LoopbackServer(Handler serve, int connections = 1) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // serve is captured by value, so the handler stays valid after the constructor's argument
        // is gone.
        thread_ = std::thread([this, serve, connections] {
            for (int i = 0; i < connections; ++i) {
                int client = accept(fd_, nullptr, nullptr);
                // After the destructor's shutdown, accept fails and the thread ends even if fewer
                // clients came than expected.
                if (client < 0) return;
                serve(client);
                // Closing after serve returns gives the client end of file, which is what
                // PeerClosingWithoutReplyGivesZero waits for.
                close(client);
            }
        });
    }
    // The thread is joined before close, so it never touches a closed descriptor. The join also
    // waits for a running handler, so a handler that loops must be told to stop before this runs.
    ~LoopbackServer() {
        shutdown(fd_, SHUT_RDWR);  // ends a pending accept
        thread_.join();
        close(fd_);
    }
    std::string port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// One recv of at most 256 bytes. End of file and errors both give an empty string.
std::string ReadSome(int fd) {
    char buffer[256];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(TcpClient, SendsCommandAndReadsReply) {
    std::string received;
    LoopbackServer server([&](int client) {
        received = ReadSome(client);
        // 13 is the length of the reply text without its terminator, and is what Receive must
        // return.
        send(client, "{\"token\":\"5\"}", 13, 0);
    });
    char buffer[101];
    {
        TcpClient client("localhost", server.port());
        ASSERT_TRUE(client.Send("stop|1700000000|cmn_Hans_CN"));
        EXPECT_EQ(client.Receive(buffer, 100), 13);
        EXPECT_STREQ(buffer, "{\"token\":\"5\"}");
    }
    EXPECT_EQ(received, "stop|1700000000|cmn_Hans_CN") << "no terminator, no line end";
}

// Receive(buffer, 10) must take at most 10 bytes and store a terminator in the 11th slot.
// Otherwise the 'x' fill would remain there and std::string(buffer) would read past the 10 bytes.
TEST(TcpClient, ReplyLargerThanBufferIsCutAndTerminated) {
    LoopbackServer server([](int client) {
        ReadSome(client);
        std::string reply(500, 'r');
        send(client, reply.data(), reply.size(), 0);
    });
    TcpClient client("127.0.0.1", server.port());
    ASSERT_TRUE(client.Send("start|en_US"));
    char buffer[11];
    std::memset(buffer, 'x', sizeof buffer);
    // Let the whole reply arrive first, so that the one receive could take more.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        // FIONREAD reports the bytes queued on the client socket. Waiting for all 500 makes sure a
        // Receive that ignored its limit would show it.
        int waiting = 0;
        return ioctl(client.socket(), FIONREAD, &waiting) == 0 && waiting == 500;
    }));
    EXPECT_EQ(client.Receive(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer), std::string(10, 'r'));
}

// The handler reads the command and returns without replying, so the client sees end of file and
// Receive gives 0.
TEST(TcpClient, PeerClosingWithoutReplyGivesZero) {
    LoopbackServer server([](int client) { ReadSome(client); });
    TcpClient client("127.0.0.1", server.port());
    ASSERT_TRUE(client.Send("stop_quick"));
    char buffer[11];
    EXPECT_EQ(client.Receive(buffer, 10), 0);
}

TEST(TcpClient, SilentServerTimesOut) {
    // Declared before server, so it outlives the server. The handler loops until done is set and
    // the server's destructor joins the handler, so done is set before the test's scope ends.
    std::atomic<bool> done{false};
    LoopbackServer server([&](int client) {
        ReadSome(client);
        while (!done) std::this_thread::sleep_for(10ms);  // accepts, never answers
    });
    TcpClient client("127.0.0.1", server.port(), TcpTimeouts{1000ms, 200ms});
    ASSERT_TRUE(client.Send("stop|1|af_ZA"));
    char buffer[11];
    EXPECT_EQ(client.Receive(buffer, 10), -1);
    // A socket receive timeout reports EAGAIN or EWOULDBLOCK, which need not be the same value.
    EXPECT_TRUE(client.last_error() == EAGAIN || client.last_error() == EWOULDBLOCK);
    done = true;
}

TEST(TcpClient, FailedConnectionLeavesNoSocket) {
    testsupport::ReservedPort closed;  // refuses connections
    struct {
        const char* name;
        std::string host, port;
    } cases[] = {
        {"refused", "127.0.0.1", std::to_string(closed.port())},
        {"unresolvable host", "no-such-host.invalid", "2225"},
        {"service text 0", "127.0.0.1", "0"},
        {"service out of range", "127.0.0.1", "65536"},
    };
    // Each failure, whether refused, unresolved or an unusable port text, must leave no socket,
    // and a later Receive must fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client(c.host, c.port);
        EXPECT_FALSE(client.Send("start|af_ZA"));
        EXPECT_EQ(client.socket(), -1);
        char buffer[11];
        EXPECT_EQ(client.Receive(buffer, 10), -1) << "no socket, nothing to read";
    }
}

TEST(TcpClient, SendAfterPeerVanishedFailsWithoutSignal) {
    // The server resets only once the first command has reached it, so that send cannot
    // meet the reset.
    LoopbackServer server([](int client) {
        ReadSome(client);
        linger hard{1, 0};  // close with a reset
        setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    });
    TcpClient client("127.0.0.1", server.port());
    ASSERT_TRUE(client.Send("a"));
    // The receive waits for the reset and takes its error, so the next send meets a dead
    // connection with no error pending: EPIPE, which raises SIGPIPE unless it is suppressed.
    char buffer[11];
    EXPECT_EQ(client.Receive(buffer, 10), -1);
    EXPECT_EQ(client.last_error(), ECONNRESET);
    // Without MSG_NOSIGNAL this would end the test program.
    EXPECT_FALSE(client.Send(std::string(65536, 'x')));
    EXPECT_EQ(client.last_error(), EPIPE);
}

// Each case uses a fresh connector. It expects a ConnException of kind 1 with the listed message,
// a system error only for the refused connection, and socket left at -1.
TEST(SocketConnector, ThrowsTheDocumentedFailures) {
    testsupport::ReservedPort closed;  // refuses connections
    struct {
        const char* name;
        std::string host, service, protocol;
        const char* message;
        bool has_errno;
    } cases[] = {
        {"no port", "127.0.0.1", "0", "tcp", kNoServiceEntry, false},
        {"unknown service name", "127.0.0.1", "no-such-service", "tcp", kNoServiceEntry, false},
        {"no host", "no-such-host.invalid", "2225", "tcp", kNoHostEntry, false},
        {"no protocol", "127.0.0.1", "2225", "no-such-protocol", kNoProtocolEntry, false},
        {"refused", "127.0.0.1", std::to_string(closed.port()), "tcp", kNoConnection, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketConnector connector;
        try {
            connector.Connect(c.host, c.service, c.protocol);
            ADD_FAILURE() << "no exception";
        } catch (const ConnException& e) {
            EXPECT_EQ(e.kind(), 1);
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.system_error() != 0, c.has_errno);
        }
        EXPECT_EQ(connector.socket, -1);
    }
}

TEST(SocketConnector, ResolvesServiceNamesAndUdp) {
    LoopbackServer server([](int client) { ReadSome(client); });
    SocketConnector connector;
    // server.port() is numeric text, which is accepted as the service just as a name is.
    int fd = connector.Connect("localhost", server.port(), "tcp");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(connector.host, "localhost");
    close(fd);

    // A named service from the services database: "echo" is 7/udp; a datagram socket
    // connects without anyone listening.
    int udp = connector.Connect("127.0.0.1", "echo", "udp");
    ASSERT_GE(udp, 0);
    int type = 0;
    socklen_t length = sizeof type;
    getsockopt(udp, SOL_SOCKET, SO_TYPE, &type, &length);
    EXPECT_EQ(type, SOCK_DGRAM);
    sockaddr_in peer{};
    length = sizeof peer;
    getpeername(udp, reinterpret_cast<sockaddr*>(&peer), &length);
    EXPECT_EQ(ntohs(peer.sin_port), 7);
    close(udp);
}

}  // namespace
}  // namespace parlomo
