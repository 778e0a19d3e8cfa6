/*
 * Plays a byte buffer into a sink from its own thread, which Launch starts, at the pace of a
 * steady clock. Start and Shut set their flags under mutex_ and notify wake_, BufferQueued only
 * notifies, and Pause only clears running_, which Play reads at the top of each round.
 */
#include "platform/wav_device/wav_file_source.h"

#include <algorithm>
#include <system_error>

#include "platform/wave_in.h"

namespace parlomo {

WavFileSource::WavFileSource(WaveInSink* sink, std::vector<char> bytes, std::uint32_t frames_per_second,
                             std::uint32_t bytes_per_frame)
    : sink_(sink),
      bytes_(std::move(bytes)),
      frames_per_second_(frames_per_second),
      bytes_per_frame_(bytes_per_frame),
      total_frames_(bytes_.size() / bytes_per_frame),
      step_frames_(std::max<std::uint64_t>(1, frames_per_second / 100)) {}

WavFileSource::~WavFileSource() { Shut(); }

bool WavFileSource::Launch() noexcept {
    try {
        player_ = std::thread(&WavFileSource::Play, this);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

int WavFileSource::Start() noexcept {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    wake_.notify_all();
    return kWaveInOk;
}

void WavFileSource::Pause() noexcept {
    std::lock_guard lock(mutex_);
    running_ = false;
}

void WavFileSource::BufferQueued() noexcept {
    { std::lock_guard lock(mutex_); }  // a player about to wait sees the buffer or the notice
    wake_.notify_all();
}

void WavFileSource::Shut() noexcept {
    {
        std::lock_guard lock(mutex_);
        shut_ = true;
    }
    wake_.notify_all();
    // A call from the player thread skips the join, which would wait on its own thread. A second
    // Shut finds nothing joinable.
    if (player_.joinable() && player_.get_id() != std::this_thread::get_id()) player_.join();
}

WavFileSource::Clock::duration WavFileSource::TimeOf(std::uint64_t frames) const {
    // The result is rounded up: 3 frames at 44100 Hz take 68027.2 ns, returned as 68028 ns.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>((frames * 1'000'000'000ull + frames_per_second_ - 1) /
                                                           frames_per_second_)));
}

std::uint64_t WavFileSource::FramesIn(Clock::duration time) const {
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
    if (nanoseconds <= 0) return 0;
    return static_cast<std::uint64_t>(nanoseconds) * frames_per_second_ / 1'000'000'000ull;
}

void WavFileSource::Play() noexcept {
    std::unique_lock lock(mutex_);
    bool playing = false;
    Clock::time_point began;  // when frame 0 was (or would have been) due
    for (;;) {
        if (shut_) return;
        bool playable = running_ && (played_frames_ > 0 || sink_->Queued() > 0);
        if (!playable) {
            playing = false;
            wake_.wait(lock);
            continue;
        }
        Clock::time_point now = Clock::now();
        if (!playing) {
            playing = true;
            // Setting began back by the frames already played leaves any paused time out, so
            // playing resumes where it stopped.
            began = now - TimeOf(played_frames_);
        }
        std::uint64_t due = std::min(total_frames_, FramesIn(now - began));
        if (due > played_frames_) {
            sink_->Write(bytes_.data() + played_frames_ * bytes_per_frame_,
                         (due - played_frames_) * bytes_per_frame_);
            played_frames_ = due;
        }
        if (played_frames_ == total_frames_) break;
        std::uint64_t next = std::min(total_frames_, (played_frames_ / step_frames_ + 1) * step_frames_);
        // Sleeps until the next 10 ms boundary: with 160-frame steps and 200 frames played, that
        // is frame 320. A notify or a spurious wake just loops and checks again.
        wake_.wait_until(lock, began + TimeOf(next));
    }
    // The lock is released before SourceEnded, so the sink's handling can call methods of this
    // object, each of which takes mutex_.
    lock.unlock();
    sink_->SourceEnded();
}

}  // namespace parlomo
