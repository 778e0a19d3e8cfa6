#pragma once
// A WAVE file played into a device at the pace of a real one. The pace is kept against a
// steady clock from the moment playing began, so that it does not drift however late the
// thread wakes; a late wake writes everything that has come due at once.
//
// Playing begins at Start, and the file's first sample waits for a queued buffer, so that
// nothing of the file is lost before the caller is ready. After that, audio that comes due
// while no buffer is queued is lost, as with a real device. Stopping pauses the file;
// starting again goes on from where it stopped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_in_source.h"

namespace parlomo {

class WavFileSource final : public WaveInSource {
public:
    // `bytes` is the audio in the device's format, played at `frames_per_second`.
    WavFileSource(WaveInSink* sink, std::vector<char> bytes, std::uint32_t frames_per_second,
                  std::uint32_t bytes_per_frame);
    ~WavFileSource() override;

    // Starts the thread that plays; false when it could not be started.
    bool Launch() noexcept;

    int Start() noexcept override;
    void Pause() noexcept override;
    void BufferQueued() noexcept override;
    void Shut() noexcept override;

private:
    using Clock = std::chrono::steady_clock;

    void Play() noexcept;
    // When frame `frames` is due after frame 0, rounded up so that FramesIn of it is at
    // least `frames`.
    Clock::duration TimeOf(std::uint64_t frames) const;
    std::uint64_t FramesIn(Clock::duration time) const;

    WaveInSink* sink_;
    const std::vector<char> bytes_;
    const std::uint32_t frames_per_second_;
    const std::uint32_t bytes_per_frame_;
    const std::uint64_t total_frames_;
    const std::uint64_t step_frames_;  // written at a time: 10 ms, as sound cards deliver

    std::mutex mutex_;  // held while writing, so that Pause can wait for a write
    std::condition_variable wake_;
    bool running_ = false;
    bool shut_ = false;
    std::uint64_t played_frames_ = 0;
    std::thread player_;
};

}  // namespace parlomo
