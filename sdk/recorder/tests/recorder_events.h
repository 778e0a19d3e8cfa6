#pragma once
// What the recorder reported to a test: every callback in the order it came, and the voice
// data it delivered. Waiting is on the next report, with a generous bound, never on time.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/include/kwo_asr_recorder.h"

namespace recordertest {

struct Report {
    enum Kind { kEvent, kFinish, kProcess, kError } kind;
    int event;
    int code = 0;          // kError: the code
    std::string text;      // kFinish, kProcess: the first candidate ("" without one)
};

class RecorderEvents {
public:
    // The callback record that reports into this object.
    AsrRecorderCallbacks Callbacks();

    // Called on the recorder's threads, before the report is noted, with the report; lets a
    // test act from inside a callback.
    void OnReport(std::function<void(const Report&)> action);

    // Waits until `done` holds over the reports (at most `bound`); its last value.
    bool WaitUntil(const std::function<bool(const std::vector<Report>&)>& done,
                   std::chrono::seconds bound = std::chrono::seconds(120));
    bool WaitForEvent(RECORDER_EVENT event, int count = 1,
                      std::chrono::seconds bound = std::chrono::seconds(120));

    // Waits until at least `bytes` of voice data came (at most `bound`).
    bool WaitForVoice(size_t bytes, std::chrono::seconds bound = std::chrono::seconds(120));

    std::vector<Report> Reports();
    // The events alone (kEvent, plus kFinish as 6 and kProcess as 13), in order.
    std::vector<int> EventSequence();
    int Count(RECORDER_EVENT event);
    std::string Voice();
    std::vector<uint32_t> VoiceLengths();

private:
    static void OnEvent(RECORDER_EVENT event, void* self);
    static int OnVoice(const void* data, uint32_t length, void* self);
    static void OnFinish(RECORDER_EVENT event, AsrRecogResult* result, void* self);
    static void OnProcess(RECORDER_EVENT event, AsrRecogResult* result, void* self);
    static void OnError(RECORDER_EVENT event, int code, void* self);
    void Add(Report report);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
    std::string voice_;
    std::vector<uint32_t> voice_lengths_;
    std::function<void(const Report&)> action_;
};

}  // namespace recordertest
