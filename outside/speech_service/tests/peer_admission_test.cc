// Which connections the service serves, decided on real loopback sockets of this process.
// The service's own suite shows a real process of another user being turned away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "outside/speech_service/peer_admission.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/unique_fd.h"

namespace {

using Fd = testsupport::UniqueFd;

// The service's end of a connection that this process makes to itself on 127.0.0.1.
struct OwnConnection {
    Fd listener{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    Fd client;
    Fd served;

    OwnConnection() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener.get(), 1) != 0 ||
            getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        client.reset(testsupport::ConnectLoopback(ntohs(address.sin_port)));
        if (client.get() >= 0) served.reset(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }
};

TEST(PeerAdmission, ServesOnlyTheServiceUser) {
    OwnConnection own;
    ASSERT_GE(own.served.get(), 0);
    // A client that sent its command and left: its socket is no process's any more.
    OwnConnection left;
    ASSERT_GE(left.served.get(), 0);
    ASSERT_EQ(send(left.client.get(), "start|en_US", 11, MSG_NOSIGNAL), 11);
    left.client.reset(-1);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Fd unix_end(pair[0]), unix_other(pair[1]);
    const uid_t me = geteuid();
    const uid_t someone_else = me + 1;

    struct {
        const char* name;
        int fd;
        uid_t service_user;
        speech::Admission admission;
        std::string refusal;
    } cases[] = {
        {"own user", own.served.get(), me, speech::Admission::kAdmitted, ""},
        {"another user", own.served.get(), someone_else, speech::Admission::kOtherUser,
         "it comes from user " + std::to_string(me) + ", and this service serves user " +
             std::to_string(someone_else) + " only"},
        {"user unknown", unix_end.get(), me, speech::Admission::kUnknownUser, "its user cannot be told: "},
        {"client gone", left.served.get(), me, speech::Admission::kPeerClosed,
         "the client closed its end before its user could be told (a client must keep its connection open until "
         "the service answers or closes it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        EXPECT_EQ(speech::AdmitPeer(c.fd, c.service_user, &refusal), c.admission);
        // An unknown user's refusal carries the cause after the fixed part.
        EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal);
        EXPECT_EQ(refusal.empty(), c.admission == speech::Admission::kAdmitted) << refusal;
    }
}

}  // namespace
