#pragma once
// The msc dictation controller: one speech recognizer driven by single-character commands
// ("r" start listening, "s" stop listening, "q" quit), its results and notices passed to the
// main window. It runs on the login thread, which logs in to msc first.
//
// Threads: Run occupies the login thread until a quit command; SetCommand may be called from
// any thread. A command poller thread reads the command every millisecond and hands it to
// the controller through one of three auto-reset events (start, stop, quit).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "app/recognition/msc_dictation/msc_calls.h"
#include "app/recognition/msc_dictation/speech_recognizer.h"
#include "app/shell/result_operations.h"
#include "platform/wave_in.h"

namespace parlomo {

// Sends the key-up usage report with a stop's result code (0 for success). It is called on
// the controller's thread after every stop and must not wait for the report's answer (the
// program's usage reports post through a worker of their own).
using KeyUpReport = std::function<void(int result_code)>;

inline constexpr char kMscLoginParameters[] = "appid = 7d31b0e4, work_dir = .";
// Shown (status flag set) when a stop fails for want of the network, and when nothing was
// heard.
inline constexpr char16_t kCheckNetworkText[] = u"请检查网络后重试";
inline constexpr char16_t kNothingHeardText[] = u"没听见您说话";

// Three auto-reset events, initially clear, waited on together.
class CommandEvents {
public:
    enum Event { kStart = 0, kStop = 1, kQuit = 2 };
    void Signal(Event event);
    // Waits without limit for any of them; the lowest signalled one is cleared and returned.
    Event WaitAny();

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_[3] = {false, false, false};
};

class IatRecord {
public:
    // The references must outlive the object.
    IatRecord(MscCalls& msc, WaveInSystem& wave_in, ResultOperations& results, KeyUpReport key_up_report);
    IatRecord(const IatRecord&) = delete;
    IatRecord& operator=(const IatRecord&) = delete;

    // The controller with these session parameters, until a quit command (or at once when
    // the recognizer cannot be prepared; logged).
    void Run(const char* session_parameters);

    // Sets the command value; the poller takes it within a millisecond or so. A command not
    // yet taken is replaced.
    void SetCommand(char command) { command_.store(command); }

    // The login thread: logs in to msc (a failure is logged and changes nothing) and runs
    // the controller with the session parameters of the language index read now (0..6, any
    // other index entry 0). 1 for a null index, else 0 once the controller returned.
    int RunLoginThread(const int* language_index);

private:
    static void OnResult(const char* result, char is_last, void* user);
    static void OnSpeechBegin(void* user);
    static void OnSpeechEnd(int reason, void* user);
    void PollCommands();
    void Stop();

    MscCalls& msc_;
    WaveInSystem& wave_in_;
    ResultOperations& results_;
    KeyUpReport key_up_report_;
    std::atomic<char> command_{0};
    CommandEvents events_;
    std::string result_encoding_;  // set before the recognizer starts, read by its notices
    SpeechRecognizer recognizer_;
};

}  // namespace parlomo
