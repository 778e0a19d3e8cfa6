#pragma once
// A WAVE file standing in for the microphone: each recording hears the file from its
// beginning, at real-time pace (a short hold gets only the start, as with a microphone)
// or all at once (for tests that should not wait).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/speech_service/capture_source.h"

namespace speech {

class WavCapture : public CaptureSource {
public:
    // `samples` are already 16 kHz mono.
    WavCapture(std::filesystem::path path, std::vector<int16_t> samples, bool all_at_once);
    ~WavCapture() override;
    WavCapture(const WavCapture&) = delete;
    WavCapture& operator=(const WavCapture&) = delete;

    bool Begin(RecordingBuffer* sink, std::string* error) override;
    void End() override;
    std::string Describe() const override;

private:
    void Feed(RecordingBuffer* sink);

    std::filesystem::path path_;
    std::vector<int16_t> samples_;
    bool all_at_once_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread feeder_;
};

}  // namespace speech
