#pragma once
// Where recordings come from: the capture device, or a file standing in for it.
#include <string>

#include "outside/speech_service/recording_buffer.h"

namespace speech {

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // Starts delivering mono 16-bit samples into `sink`, which the source resets to its
    // sample rate first. Returns false with the cause in `error` when no audio can come
    // (no device, device busy); nothing is delivered then.
    virtual bool Begin(RecordingBuffer* sink, std::string* error) = 0;

    // Stops delivery. When it returns nothing writes to the sink any more. Bounded in
    // time; harmless when not begun.
    virtual void End() = 0;

    // For log lines: what is being recorded.
    virtual std::string Describe() const = 0;
};

}  // namespace speech
