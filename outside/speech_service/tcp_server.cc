/*
 * Serves one-command connections on 127.0.0.1. Listen binds and records the actual port. Serve
 * polls the listening socket together with a stop descriptor. Each accepted connection must first
 * pass the peer-user check and then get a slot under max_connections. After that it runs
 * ServeConnection on a detached thread, which reads one command, hands it to the service, sends
 * any reply and closes. The count active_, guarded by mutex_, ties the threads to Serve's end:
 * each thread decrements it, and the last one wakes idle_ so Serve can wait out the grace period.
 */
#include "outside/speech_service/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "outside/speech_service/command.h"
#include "outside/speech_service/peer_admission.h"

namespace speech {
namespace {

// A client that stops reading must not keep a connection thread for ever.
constexpr int kSendTimeoutSeconds = 5;

// errno is read when this is called, so it must come straight after the failing call, before
// anything else can overwrite it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Loops because send may write only part of the buffer; EINTR is retried. With SO_SNDTIMEO set, a
// client that stops reading makes send fail after kSendTimeoutSeconds, and this returns false.
bool SendAll(int fd, const std::string& bytes, std::string* error) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a client gone before its answer is a log line, not SIGPIPE.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = Errno("send");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TcpServer::TcpServer(SpeechService* service, ConnectionLimits limits)
    : service_(service), limits_(limits), user_(geteuid()) {}

// Only the listening socket belongs to this object; each connection thread closes its own
// descriptor.
TcpServer::~TcpServer() {
    if (listen_fd_ >= 0) close(listen_fd_);
}

bool TcpServer::Listen(uint16_t port, std::string* error) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        *error = Errno("socket");
        return false;
    }
    int on = 1;
    // SO_REUSEADDR lets a restarted service bind the port while old connections linger in
    // TIME_WAIT.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = Errno(("bind 127.0.0.1:" + std::to_string(port)).c_str());
        return false;
    }
    if (listen(listen_fd_, SOMAXCONN) != 0) {
        *error = Errno("listen");
        return false;
    }
    // The port is read back from the socket, which is needed when port 0 let the kernel choose
    // one.
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

bool TcpServer::Serve(int stop_fd, std::chrono::milliseconds grace) {
    unsigned long number = 0;
    for (;;) {
        pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            LOG(ERROR) << Errno("poll on the listening socket");
            break;
        }
        // The stop descriptor is checked before accepting, so a connection that is pending when
        // the stop arrives is not served.
        if (entries[1].revents != 0) break;
        if (entries[0].revents == 0) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or an aborted handshake: this connection is lost, not the service.
            if (errno != EINTR && errno != ECONNABORTED) LOG(WARNING) << Errno("accept");
            // When descriptors run out, the pending connection stays queued and poll would report
            // it again at once. The 50 ms sleep keeps the loop from spinning.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Every accepted connection gets a number, including refused ones, so the numbers in the
        // log can skip.
        ++number;
        // Before the connection takes a slot, so that other users cannot crowd out this one.
        if (!Admitted(fd, number)) {
            close(fd);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // With the default limit of 32, a 33rd concurrent connection is closed at this point
            // without being read.
            if (active_ >= limits_.max_connections) {
                LOG(WARNING) << "connection " << number << ": refused, already serving " << active_;
                close(fd);
                continue;
            }
            ++active_;
        }
        try {
            std::thread(&TcpServer::ServeConnection, this, fd, number).detach();
        } catch (const std::system_error& e) {
            LOG(ERROR) << "connection " << number << ": no thread for it: " << e.what();
            close(fd);
            std::lock_guard lock(mutex_);
            --active_;
        }
    }
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's result, so this is false when connections are still running
    // after `grace`. Because those threads are detached, they keep running and still use this
    // object.
    return idle_.wait_for(lock, grace, [this] { return active_ == 0; });
}

bool TcpServer::Admitted(int fd, unsigned long number) {
    std::string refusal;
    switch (AdmitPeer(fd, user_, &refusal)) {
    case Admission::kAdmitted:
        VLOG(1) << "connection " << number << ": from this service's user";
        return true;
    case Admission::kOtherUser:
    case Admission::kUnknownUser:
        break;
    case Admission::kPeerClosed: {
        // A port probe (connect and close, as runj.sh does) is gone before it can be told
        // and sent nothing: no command was lost, nothing worth a warning. A command sent by
        // a client that closed at once is lost, and the log says why.
        char byte;
        // With MSG_PEEK and MSG_DONTWAIT, a return of 0 means only an orderly close with no data
        // left. Pending bytes or an error fall through to the warning.
        if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            VLOG(1) << "connection " << number << ": closed without a command before its user could be told";
            return false;
        }
        break;
    }
    }
    LOG(WARNING) << "connection " << number << ": refused unread, " << refusal;
    return false;
}

void TcpServer::ServeConnection(int fd, unsigned long number) {
    timeval send_timeout{kSendTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    const std::string tag = "connection " + std::to_string(number) + ": ";

    // The read ends in one of the ReadEnd cases, and each case below logs or answers in its own
    // way.
    ReadResult read = ReadCommandText(fd, limits_);
    switch (read.end) {
    case ReadEnd::kSilent:
        LOG(WARNING) << tag << "dropped, nothing sent within " << limits_.read_timeout.count() << " ms";
        break;
    case ReadEnd::kOversized:
        LOG(WARNING) << tag << "refused, more than " << limits_.max_command_bytes << " bytes: \""
                     << DescribeBytes(read.bytes) << "\"";
        break;
    case ReadEnd::kError:
        LOG(WARNING) << tag << "read failed: " << read.error;
        break;
    case ReadEnd::kClosed:
        // A client that sends its command and then closes its side still gets the command parsed
        // and handled.
        if (read.bytes.empty()) {
            VLOG(1) << tag << "closed without a command";
            break;
        }
        [[fallthrough]];
    case ReadEnd::kWhole:
    case ReadEnd::kQuiet: {
        std::string why;
        std::optional<Command> command = ParseCommand(read.bytes, &why);
        if (!command) {
            LOG(WARNING) << tag << "refused \"" << DescribeBytes(read.bytes) << "\": " << why;
            break;
        }
        std::string reply = service_->Handle(*command);
        std::string error;
        // An empty reply means the command has no answer, and the connection is simply closed.
        if (!reply.empty() && !SendAll(fd, reply, &error))
            LOG(WARNING) << tag << "the client left before its answer (" << error << ")";
        break;
    }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    // The count is decremented after close. The thread that brings it to zero wakes Serve's final
    // wait.
    if (--active_ == 0) idle_.notify_all();
}

}  // namespace speech
