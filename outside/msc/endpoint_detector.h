#pragma once
// Finds where an utterance ends in audio fed as it arrives. The audio is judged in 20 ms
// frames: a frame is voiced when its loudness reaches about -36 dBFS (RMS 500, as the cloud
// service's pause segmenter judges it), and speech has begun once a burst holds 100 ms of
// voiced frames (shorter bursts, with no more than 100 ms of quiet inside, are clicks).
// The utterance ends after `vad_eos_ms` of unvoiced frames following speech, or when
// `vad_bos_ms` pass without speech. The decision falls on a frame boundary, so the same
// audio gives the same end however it is cut into writes. Not guarded: its owner locks.
#include <cstddef>
#include <cstdint>
#include <span>

namespace msc {

enum class Endpoint { kLookingForSpeech, kInSpeech, kAfterSpeech };

class EndpointDetector {
public:
    EndpointDetector(int sample_rate, long vad_bos_ms, long vad_eos_ms);

    // Takes the next samples and returns how many of them belong to the utterance: all of
    // them unless the end was found among them, in which case the count ends with the
    // frame that decided it. After the end nothing more is taken.
    size_t Feed(std::span<const int16_t> samples);

    Endpoint endpoint() const { return endpoint_; }
    // True once speech began (also after the end, when speech preceded it).
    bool heard_speech() const { return heard_speech_; }

    static constexpr long kFrameMs = 20;
    static constexpr int kBurstFrames = 5;      // 100 ms of voice make speech
    static constexpr int kBurstGapFrames = 5;   // more quiet than 100 ms breaks a burst
    static constexpr int64_t kVoicedRms = 500;

private:
    void JudgeFrame(bool voiced);

    const size_t frame_samples_;
    const int64_t voiced_sum_of_squares_;
    const long vad_bos_ms_;
    const long vad_eos_ms_;

    int64_t frame_sum_ = 0;  // sum of squares of the frame being filled
    size_t frame_fill_ = 0;
    long frames_ = 0;        // whole frames judged
    int burst_voiced_ = 0;   // voiced frames of the burst before speech
    int burst_gap_ = 0;      // quiet frames since the burst's last voiced one
    long quiet_run_ = 0;     // unvoiced frames since speech was last voiced
    bool heard_speech_ = false;
    Endpoint endpoint_ = Endpoint::kLookingForSpeech;
};

}  // namespace msc
