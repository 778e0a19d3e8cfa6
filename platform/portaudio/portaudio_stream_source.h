#pragma once
// A PortAudio input stream writing into a device. Its callback runs on PortAudio's thread
// and only copies into the queued buffers (WaveInSink::Write): no allocation, no lock, no
// wait. Pause stops the stream, which returns once the callback has returned.
//
// The stream exists only while recording: Open checks the device and the format, Start
// opens the stream and Pause closes it. A program keeps its device open between
// recordings, and on a sound card without sharing an open capture stream would keep every
// other recorder (the speech service among them) from it.
#include <memory>
#include <string>

#include "platform/wave_in.h"
#include "platform/wave_in_source.h"

typedef void PaStream;

namespace parlomo {

class PortAudioLibrary;

class PortAudioStreamSource final : public WaveInSource {
public:
    // Opens a stream on PortAudio device `device_index` for `format`; a WaveInResult with
    // the cause in `error`.
    static int Open(std::shared_ptr<PortAudioLibrary> library, int device_index, const WaveFormat& format,
                    WaveInSink* sink, std::unique_ptr<WaveInSource>* source, std::string* error);
    ~PortAudioStreamSource() override;

    // What the callback writes to, owned by the source, which outlives the stream.
    struct Target {
        WaveInSink* sink;
        unsigned bytes_per_frame;
    };

    int Start() noexcept override;
    void Pause() noexcept override;
    void Shut() noexcept override;

private:
    PortAudioStreamSource(std::shared_ptr<PortAudioLibrary> library, WaveInSink* sink, unsigned bytes_per_frame,
                          int device_index, const WaveFormat& format);

    std::shared_ptr<PortAudioLibrary> library_;
    Target target_;
    int device_index_;
    WaveFormat format_;
    PaStream* stream_ = nullptr;
};

}  // namespace parlomo
