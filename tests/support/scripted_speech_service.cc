#include "tests/support/scripted_speech_service.h"

#include "tests/support/wait_until.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {
namespace {

int Listen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    // SO_REUSEADDR lets a port that another listener has just released be bound again without
    // waiting for its old connections to expire.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits up to `ms` for `fd` to be readable.
bool Readable(int fd, int ms) {
    // A result above zero also covers hangup or error on fd. The recv or accept that follows then
    // fails, and the caller moves on.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// `text` as a JSON string.
std::string JsonString(const std::string& text) {
    // Only quote and backslash are escaped. For example, say "hi" becomes "say \"hi\"".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

ScriptedSpeechService::StopScript ReplyWithText(std::string text) {
    return [reply_text = JsonString(text)](const std::string& token,
                                           const std::string& code) -> std::optional<std::string> {
        // The token must be a non-empty run of digits and the code non-empty. The token is
        // inserted without quotes, as a JSON number. For example, token "42", code "it" and text
        // hello give {"token":42,"text":"hello"}.
        if (token.empty() || code.empty() || token.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return "{\"token\":" + token + ",\"text\":" + reply_text + "}";
    };
}

ScriptedSpeechService::ScriptedSpeechService(std::chrono::seconds wait_for_port,
                                             std::chrono::milliseconds command_pause, int port)
    : pause_ms_(static_cast<int>(command_pause.count())) {
    // Listen is retried every 20 ms until it binds or wait_for_port passes. On failure listen_fd_
    // stays -1, no thread starts, and listening() reports false.
    WaitUntil(
        [this, port] {
            listen_fd_ = Listen(port);
            return listen_fd_ >= 0;
        },
        wait_for_port);
    if (listen_fd_ < 0) return;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // The bound port is read back because port 0 lets the system choose it.
    if (getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

ScriptedSpeechService::~ScriptedSpeechService() {
    // stopping_ must be set before the join, or Serve would never leave its loop. The listening
    // socket is closed only after the thread that polls it has ended.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
}

void ScriptedSpeechService::SetStopScript(StopScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<std::string> ScriptedSpeechService::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int ScriptedSpeechService::CountOf(const std::string& command) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& c : commands_) n += c == command;
    return n;
}

int ScriptedSpeechService::StopsHandled() const {
    std::lock_guard lock(mutex_);
    return stops_handled_;
}

int ScriptedSpeechService::WaitForCommand(const std::function<bool(const std::string&)>& match, size_t from,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    int found = -1;
    // The predicate runs first under the lock and again after each notification, and it sets found
    // on a match. After timeout found stays -1. Starting at `from` lets a caller skip commands it
    // has already seen.
    changed_.wait_for(lock, timeout, [&] {
        for (size_t i = from; i < commands_.size(); ++i) {
            if (match(commands_[i])) {
                found = static_cast<int>(i);
                return true;
            }
        }
        return false;
    });
    return found;
}

void ScriptedSpeechService::Serve() {
    // One connection at a time is enough: the program's exchanges are short and each
    // waits at most for its own reply.
    while (!stopping_) {
        if (!Readable(listen_fd_, 50)) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Handle(fd);
        close(fd);
    }
}

void ScriptedSpeechService::Handle(int fd) {
    // The client sends its command in one piece and never half-closes: take what arrives
    // until a short pause (see the constructor).
    std::string command;
    char buffer[2048];
    // The first read waits up to 2 s for data, and later reads wait only pause_ms_. With a pause
    // of 0, only data already queued is taken. Reading stops once 4096 bytes have been gathered,
    // though the last recv can add up to 2048 more.
    int wait_ms = 2000;
    while (command.size() < 4096 && Readable(fd, wait_ms)) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        command.append(buffer, static_cast<size_t>(n));
        wait_ms = pause_ms_;
    }
    // runj.sh probes the port by connecting and closing: that is no command.
    if (command.empty()) return;
    // The script is copied under the lock and called outside it, so SetStopScript may replace it
    // meanwhile without a race.
    StopScript script;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        script = script_;
    }
    changed_.notify_all();
    if (command.rfind("stop|", 0) != 0) return;
    // The search starts after the "stop|" prefix. "stop|12|en" gives token "12" and code "en",
    // while "stop|12" gives token "12" and an empty code.
    size_t bar = command.find('|', 5);
    std::string token = command.substr(5, bar == std::string::npos ? std::string::npos : bar - 5);
    std::string code = bar == std::string::npos ? std::string() : command.substr(bar + 1);
    std::optional<std::string> reply = script ? script(token, code) : std::nullopt;
    if (reply) (void)!send(fd, reply->data(), reply->size(), MSG_NOSIGNAL);
    {
        std::lock_guard lock(mutex_);
        // A stop is counted whether or not the script produced a reply, so tests can wait on
        // StopsHandled even for a silent script.
        ++stops_handled_;
    }
    changed_.notify_all();
}

}  // namespace testsupport
