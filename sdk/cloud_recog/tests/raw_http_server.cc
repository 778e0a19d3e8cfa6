/*
 * Runs one background thread that accepts connections on a loopback port bound at construction,
 * and handles each connection by the script's move for its index. It records what arrived under
 * the mutex before acting on it. A self-pipe is the stop signal: every blocking wait polls it
 * beside the socket, so the destructor's single byte ends accept waits, request reads and held
 * connections alike, and only then are the thread joined and the descriptors closed. Listen may
 * come after construction, so a test can own the port while connections to it are refused.
 */
#include "sdk/cloud_recog/tests/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace cloudtest {

// The silent form is a one-move script; since the last move repeats, every connection gets that
// same move.
RawHttpServer::RawHttpServer(std::string reply, bool silent)
    : RawHttpServer(std::move(reply), {silent ? Move::kHold : Move::kAnswer}) {}

RawHttpServer::RawHttpServer(std::string reply, std::vector<Move> moves, bool listening)
    : reply_(std::move(reply)), moves_(std::move(moves)) {
    // An empty script is rejected because Serve indexes moves_[moves_.size() - 1].
    if (moves_.empty()) throw std::invalid_argument("no moves");
    if (pipe(wake_) != 0) throw std::runtime_error("pipe");
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname then reads back which one it chose.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot bind on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    if (listening) Listen();
}

void RawHttpServer::Listen() {
    // A call after the thread has started does nothing, so listen() and the thread start only
    // once.
    if (thread_.joinable()) return;
    if (listen(listen_fd_, 16) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    // WaitReadable never reads this byte, so the pipe stays readable and every later wait sees the
    // stop too.
    char stop = 's';
    (void)!write(wake_[1], &stop, 1);
    // Joined before the descriptors close, so the thread never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
    close(wake_[0]);
    close(wake_[1]);
}

std::vector<std::string> RawHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool RawHttpServer::WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is retried; with no timeout it returns
    // only once a descriptor is readable.
    while (poll(fds, 2, -1) < 0) {
    }
    // The stop wins even when the socket is readable at the same moment.
    return (fds[1].revents & POLLIN) == 0;
}

bool RawHttpServer::ReadRequest(int fd, std::string* request) {
    size_t header_end = std::string::npos;
    size_t wanted = 0;
    char chunk[65536];
    for (;;) {
        // The request is complete once the bytes after the blank line reach Content-Length: a
        // blank line at offset 100 with Content-Length 5 needs 109 bytes. Without that header the
        // body counts as empty.
        if (header_end != std::string::npos && request->size() >= header_end + 4 + wanted) {
            return true;
        }
        if (!WaitReadable(fd)) return false;
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        // Zero is the client's orderly close and a negative count an error; either way the request
        // is incomplete.
        if (got <= 0) return false;
        request->append(chunk, static_cast<size_t>(got));
        if (header_end == std::string::npos) {
            header_end = request->find("\r\n\r\n");
            if (header_end != std::string::npos) {
                // The header is matched case-sensitively with one space, and only before the blank
                // line; 16 skips the matched text.
                size_t length = request->find("Content-Length: ");
                if (length != std::string::npos && length < header_end) {
                    wanted = std::strtoul(request->c_str() + length + 16, nullptr, 10);
                }
            }
        }
    }
}

void RawHttpServer::Serve() {
    for (size_t connection = 0;; ++connection) {
        if (!WaitReadable(listen_fd_)) return;
        int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Past the script's end the last move repeats. With {kReset, kAnswer}, connection 0 is
        // reset and every later one is answered. The index also advances when accept fails,
        // because continue runs the increment.
        const Move move = moves_[std::min(connection, moves_.size() - 1)];
        std::string request;
        bool whole = false;
        if (move == Move::kBlurt) {
            char chunk[4096];
            // kBlurt takes a single read of whatever size and answers without waiting for a whole
            // request.
            ssize_t got = WaitReadable(fd) ? recv(fd, chunk, sizeof chunk, 0) : 0;
            if (got > 0) request.assign(chunk, static_cast<size_t>(got));
            whole = got > 0;
        } else {
            whole = ReadRequest(fd, &request);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded even when incomplete, so requests() holds one entry per accepted
            // connection, in accept order.
            requests_.push_back(request);
        }
        // An incomplete request gets no move at all; the socket is just closed.
        if (whole && (move == Move::kAnswer || move == Move::kBlurt)) {
            (void)!send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        } else if (whole && move == Move::kHold) {
            // Held open without a word until the client hangs up or the test ends.
            char chunk[256];
            while (WaitReadable(fd) && recv(fd, chunk, sizeof chunk, 0) > 0) {
            }
        } else if (whole && move == Move::kReset) {
            // Linger on with a zero timeout makes the close below send RST instead of FIN.
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(fd);
    }
}

}  // namespace cloudtest
