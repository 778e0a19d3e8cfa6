#pragma once
// A listener on a loopback port run by the user nobody (a child process that dropped to
// it), standing in for another user's program that took a port our services use. It
// accepts each connection, reads until the client closes, and reports how many bytes it
// was sent: zero when the program refused it before sending anything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "tests/support/nobody_child.h"

namespace webtest {

class ForeignListener {
public:
    ForeignListener() {
        int port_pipe[2], count_pipe[2];
        if (pipe(port_pipe) != 0) return;
        if (pipe(count_pipe) != 0) {
            close(port_pipe[0]);
            close(port_pipe[1]);
            return;
        }
        // Only plain system calls in the child (see NobodyChild).
        child_ = std::make_unique<testsupport::NobodyChild>([&port_pipe, &count_pipe] {
            close(port_pipe[0]);
            close(count_pipe[0]);
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            int port = 0;
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0 &&
                getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
                port = ntohs(address.sin_port);
            (void)!write(port_pipe[1], &port, sizeof port);
            close(port_pipe[1]);
            for (;;) {
                int connection = accept(fd, nullptr, nullptr);
                if (connection < 0) continue;
                std::uint64_t received = 0;
                char buffer[4096];
                for (;;) {
                    ssize_t n = read(connection, buffer, sizeof buffer);
                    if (n <= 0) break;
                    received += static_cast<std::uint64_t>(n);
                }
                close(connection);
                (void)!write(count_pipe[1], &received, sizeof received);
            }
            return 0;
        });
        close(port_pipe[1]);
        close(count_pipe[1]);
        if (!child_->started() || read(port_pipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        close(port_pipe[0]);
        counts_ = count_pipe[0];
    }
    ~ForeignListener() {
        child_.reset();
        if (counts_ >= 0) close(counts_);
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    int port() const { return port_; }

    // The bytes the next closed connection carried; nullopt when none closed within a
    // minute (a hang detector, not a timing assertion).
    std::optional<std::uint64_t> NextConnectionBytes() {
        pollfd ready{counts_, POLLIN, 0};
        if (poll(&ready, 1, 60000) != 1) return std::nullopt;
        std::uint64_t received = 0;
        if (read(counts_, &received, sizeof received) != sizeof received) return std::nullopt;
        return received;
    }

private:
    std::unique_ptr<testsupport::NobodyChild> child_;
    int port_ = 0;
    int counts_ = -1;
};

}  // namespace webtest
