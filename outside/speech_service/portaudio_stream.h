#pragma once
// A capture device's stream through PortAudio, delivering into a SinkGate from PortAudio's
// callback thread.
#include <string>

#include "outside/speech_service/capture_stream.h"

typedef void PaStream;

namespace speech {

class PortAudioStream : public CaptureStream {
public:
    // `device_name` empty means the system's default input; otherwise the first input
    // device whose name contains it. PortAudio is initialised here; when that fails
    // every Open fails with the cause.
    explicit PortAudioStream(std::string device_name);
    ~PortAudioStream() override;
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    int Open(SinkGate* gate, std::string* error) override;
    bool Running() const override;
    void Close() override;
    std::string Describe() const override;

private:
    std::string device_name_;
    bool initialised_ = false;
    std::string init_error_;
    PaStream* stream_ = nullptr;
};

}  // namespace speech
