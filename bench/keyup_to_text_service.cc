/*
 * Runs a loopback TCP service on its own thread that handles one connection at a time: it takes a
 * single read of the command, records it, and answers a well-formed stop command with a JSON
 * object holding the token and the current reply text, while other commands get no reply before
 * the connection closes. The reply text and the list of received commands are shared with the
 * caller's thread under one mutex. Destruction sets the stop flag, which the serve loop checks
 * between polls, then joins the thread.
 */
#include "bench/keyup_to_text_service.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {
namespace {

// The token of "stop|<digits>|<code>", or "" for any other command.
std::string StopToken(const std::string& command) {
    // Requires the "stop|" prefix, a non-empty all-digit token and at least one character after
    // the second bar; e.g. "stop|42|x" gives "42", while "stop||x" and "stop|42|" give "".
    if (command.rfind("stop|", 0) != 0) return {};
    size_t bar = command.find('|', 5);
    if (bar == std::string::npos || bar == 5 || bar + 1 == command.size()) return {};
    std::string token = command.substr(5, bar - 5);
    for (char c : token)
        if (c < '0' || c > '9') return {};
    return token;
}

// Quotes `text` as a JSON string.
std::string JsonString(const std::string& text) {
    // Escapes only quote and backslash; e.g. a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

ScriptedSpeechService::ScriptedSpeechService(int port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int on = 1;
    // SO_REUSEADDR lets the fixed port be bound again while earlier connections linger in
    // TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
        int error = errno;
        close(listener_);
        throw std::runtime_error("127.0.0.1:" + std::to_string(port) + ": " + std::strerror(error));
    }
    // The thread starts only once bind and listen have succeeded, so a throw leaves no thread to
    // join.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedSpeechService::~ScriptedSpeechService() {
    // Join can wait for one 100 ms poll plus any Answer in progress, whose read waits up to 2 s.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

void ScriptedSpeechService::SetReplyText(const std::string& text) {
    std::lock_guard lock(mutex_);
    reply_text_ = text;
}

int ScriptedSpeechService::CountOf(const std::string& command) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& c : received_) n += c == command;
    return n;
}

void ScriptedSpeechService::Serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        close(connection);
    }
}

void ScriptedSpeechService::Answer(int connection) {
    // The program sends its whole command in one write; one read takes it, as the program's
    // one read takes the whole reply.
    pollfd p{connection, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    char buffer[512];
    ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    std::string command(buffer, static_cast<size_t>(n));
    std::string reply;
    {
        std::lock_guard lock(mutex_);
        received_.push_back(command);
        // Every command is recorded, replied to or not, so CountOf sees each arrival.
        if (std::string token = StopToken(command); !token.empty())
            reply = "{\"token\":" + token + ",\"text\":" + JsonString(reply_text_) + "}";
    }
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE; the send result is
    // deliberately ignored.
    if (!reply.empty()) (void)!send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace bench
