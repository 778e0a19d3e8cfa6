#include "outside/speech_service/tests/service_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace speechtest {
namespace {

int Connect(int port) {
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

}  // namespace

std::optional<std::string> Exchange(int port, const std::string& text, size_t max_reply) {
    int fd = Connect(port);
    if (fd < 0) return std::nullopt;
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return std::nullopt;
    }
    std::string reply;
    if (max_reply > 0) {
        timeval timeout{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        reply.resize(max_reply);
        ssize_t n = recv(fd, reply.data(), max_reply, 0);
        reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return reply;
}

int FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

IdleClient::IdleClient(int port, const std::string& text) : fd_(Connect(port)) {
    if (fd_ >= 0 && !text.empty()) send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
}

IdleClient::~IdleClient() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace speechtest
