#pragma once
// A stand-in for the local speech service on 127.0.0.1:2225 whose answers the caller writes:
// it records every command it receives and answers "stop|T|code" with what the script
// returns for it (no answer when the script returns nothing). Every other command is
// answered by closing the connection, as the real service does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline constexpr int kSpeechServicePort = 2225;

class ScriptedSpeechService {
public:
    // Given the stop command's token text and language code; nullopt closes without a reply.
    using StopScript = std::function<std::optional<std::string>(const std::string& token, const std::string& code)>;

    // Takes port 2225, waiting up to `wait_for_port` while something else holds it (other
    // suites, the demo and the benchmarks use the port too). Check listening() afterwards.
    // The client sends its command in one piece and never half-closes, so a command is what
    // arrives until a pause of `command_pause`; 0 takes what the first read finds (and
    // whatever is already queued behind it) and answers at once, for callers that time
    // the reply. `port` 0 takes any free port (see port()), for suites that give the client
    // its address.
    explicit ScriptedSpeechService(std::chrono::seconds wait_for_port = std::chrono::seconds(120),
                                   std::chrono::milliseconds command_pause = std::chrono::milliseconds(100),
                                   int port = kSpeechServicePort);
    ~ScriptedSpeechService();
    ScriptedSpeechService(const ScriptedSpeechService&) = delete;
    ScriptedSpeechService& operator=(const ScriptedSpeechService&) = delete;

    bool listening() const { return listen_fd_ >= 0; }
    int port() const { return port_; }
    void SetStopScript(StopScript script);
    // Every command so far, in arrival order.
    std::vector<std::string> Commands() const;
    // How many commands equal to `command` arrived so far.
    int CountOf(const std::string& command) const;
    // The number of stop commands answered so far (a reply written, or none by the script).
    int StopsHandled() const;
    // Waits until a command satisfying `match` has arrived (searching from index `from`);
    // returns its index, or -1 after `timeout`.
    int WaitForCommand(const std::function<bool(const std::string&)>& match, size_t from = 0,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void Serve();
    void Handle(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    const int pause_ms_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> commands_;
    int stops_handled_ = 0;
    StopScript script_;
};

// A script that answers every stop whose token is a number, and that names a language, with
// {"token":<token>,"text":<text>}, as the real service reports a recognition; other stops
// get no reply.
ScriptedSpeechService::StopScript ReplyWithText(std::string text);

}  // namespace testsupport
