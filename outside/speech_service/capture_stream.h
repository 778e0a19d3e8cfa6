#pragma once
// A capture device's stream as WarmCapture drives it: opened and started once, then
// delivering from its own thread into a gate until it is closed, whether or not a
// recording wants the audio.
#include <string>

#include "outside/speech_service/sink_gate.h"

namespace speech {

class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // Opens and starts the stream; mono 16-bit samples go to `gate->Deliver` from the
    // stream's thread from then on. Returns the sample rate, or 0 with the cause in `error`
    // (no device, device busy); nothing is delivered then. Called only while closed.
    virtual int Open(SinkGate* gate, std::string* error) = 0;

    // True while the stream delivers. False once it stopped by itself: the gate reported a
    // full sink, or the device failed. It still needs Close then.
    virtual bool Running() const = 0;

    // Stops and closes the stream. When it returns nothing calls the gate any more.
    // Bounded in time; harmless when not open.
    virtual void Close() = 0;

    // For log lines: what is being recorded.
    virtual std::string Describe() const = 0;
};

}  // namespace speech
