#pragma once
// Cuts a growing stream of 16 kHz speech into spoken segments at pauses, for continuous
// mode: the stream is read in 20 ms frames; a frame is voiced when its loudness reaches
// about -36 dBFS, and 400 ms of unvoiced frames after speech end a segment. Bursts shorter
// than 100 ms of voice (clicks, a cough's edge) never become segments. Fed in order; not
// guarded (its owner holds the lock).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cloud {

inline constexpr size_t kSegmentFrameSamples = 320;    // 20 ms at 16 kHz
inline constexpr int kPauseFrames = 20;              // 400 ms of quiet ends a segment
inline constexpr int kMinVoicedFrames = 5;           // 100 ms of voice make a segment
inline constexpr int64_t kVoicedSumOfSquares = 500LL * 500 * kSegmentFrameSamples;  // RMS 500

struct SpokenSegment {
    size_t begin = 0;  // sample of the first voiced frame
    size_t end = 0;    // sample after the last voiced frame
    bool finished = false;
};

class PauseSegmenter {
public:
    // The next samples of the stream.
    void Append(std::span<const int16_t> samples);
    // The stream has ended: the open segment, if any, is finished.
    void Finish();

    // Every segment so far in order; only the last may be unfinished (speech still going on,
    // or not yet followed by a whole pause).
    const std::vector<SpokenSegment>& segments() const { return segments_; }
    size_t samples() const { return consumed_ + pending_.size(); }

private:
    void Frame(std::span<const int16_t> frame);
    void CloseOpen();

    std::vector<int16_t> pending_;  // less than a frame, waiting for the rest
    size_t consumed_ = 0;           // samples in whole frames so far
    std::vector<SpokenSegment> segments_;
    // The segment being spoken, not yet in segments_ until it has enough voice.
    bool open_ = false;
    SpokenSegment candidate_;
    int voiced_frames_ = 0;
    int quiet_run_ = 0;
};

}  // namespace cloud
