#pragma once
// A stand-in for the local speech service on 127.0.0.1:2225 whose answers the test writes:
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

namespace parlomo::testing {

inline constexpr int kSpeechServicePort = 2225;

class ScriptedSpeechService {
public:
    // Given the stop command's token text and language code; nullopt closes without a reply.
    using StopScript = std::function<std::optional<std::string>(const std::string& token, const std::string& code)>;

    // Takes port 2225, waiting up to `wait_for_port` while something else holds it (other
    // suites and the demo use the port too). Check listening() afterwards.
    explicit ScriptedSpeechService(std::chrono::seconds wait_for_port = std::chrono::seconds(120));
    ~ScriptedSpeechService();
    ScriptedSpeechService(const ScriptedSpeechService&) = delete;
    ScriptedSpeechService& operator=(const ScriptedSpeechService&) = delete;

    bool listening() const { return listen_fd_ >= 0; }
    void SetStopScript(StopScript script);
    // Every command so far, in arrival order.
    std::vector<std::string> Commands() const;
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
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> commands_;
    int stops_handled_ = 0;
    StopScript script_;
};

// True when nothing accepts connections on 127.0.0.1:2225 within `timeout`.
bool WaitForPortFree(int port, std::chrono::seconds timeout);

}  // namespace parlomo::testing
