#pragma once
// Recording from a capture device through PortAudio.
#include <string>

#include "outside/speech_service/capture_source.h"

typedef void PaStream;

namespace speech {

class PortAudioCapture : public CaptureSource {
public:
    // `device_name` empty means the system's default input; otherwise the first input
    // device whose name contains it. PortAudio is initialised here; when that fails
    // every Begin fails with the cause.
    explicit PortAudioCapture(std::string device_name);
    ~PortAudioCapture() override;
    PortAudioCapture(const PortAudioCapture&) = delete;
    PortAudioCapture& operator=(const PortAudioCapture&) = delete;

    bool Begin(RecordingBuffer* sink, std::string* error) override;
    void End() override;
    std::string Describe() const override;

private:
    std::string device_name_;
    bool initialised_ = false;
    std::string init_error_;
    PaStream* stream_ = nullptr;
};

}  // namespace speech
