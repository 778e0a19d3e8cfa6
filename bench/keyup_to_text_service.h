#pragma once
// A scripted local speech service for measuring the program alone: it answers every
// "stop|T|code" at once with {"token":T,"text":<the text of the moment>} and closes every
// other command without a reply, so that nothing of recognition is in the figures.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class ScriptedSpeechService {
public:
    // Listens on 127.0.0.1:`port`; throws std::runtime_error when the port cannot be had.
    explicit ScriptedSpeechService(int port);
    ~ScriptedSpeechService();
    ScriptedSpeechService(const ScriptedSpeechService&) = delete;
    ScriptedSpeechService& operator=(const ScriptedSpeechService&) = delete;

    // The text the next stop replies carry.
    void SetReplyText(const std::string& text);
    // How many commands equal to `command` arrived so far.
    int CountOf(const std::string& command) const;

private:
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string reply_text_;
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace bench
