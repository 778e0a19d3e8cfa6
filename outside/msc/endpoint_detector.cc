/*
 * Judges fed audio in fixed frames and steps the endpoint through three states. Feed adds each
 * sample's square to a running frame sum and hands every completed frame to JudgeFrame. The
 * partial sum and fill persist between calls, so frame boundaries fall on the same samples however
 * the audio is split into writes.
 */
#include "outside/msc/endpoint_detector.h"

namespace msc {

EndpointDetector::EndpointDetector(int sample_rate, long vad_bos_ms, long vad_eos_ms)
    : frame_samples_(static_cast<size_t>(sample_rate) * kFrameMs / 1000),
      voiced_sum_of_squares_(kVoicedRms * kVoicedRms * static_cast<int64_t>(frame_samples_)),
      vad_bos_ms_(vad_bos_ms),
      vad_eos_ms_(vad_eos_ms) {}

size_t EndpointDetector::Feed(std::span<const int16_t> samples) {
    if (endpoint_ == Endpoint::kAfterSpeech) return 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // One sample squared can reach 32768², about 1.07e9, so 320 of them overflow 32 bits; the
        // sum is kept in int64.
        frame_sum_ += static_cast<int64_t>(samples[i]) * samples[i];
        if (++frame_fill_ < frame_samples_) continue;
        const bool voiced = frame_sum_ >= voiced_sum_of_squares_;
        frame_sum_ = 0;
        frame_fill_ = 0;
        JudgeFrame(voiced);
        // The count includes the sample that completed the deciding frame.
        if (endpoint_ == Endpoint::kAfterSpeech) return i + 1;
    }
    return samples.size();
}

void EndpointDetector::JudgeFrame(bool voiced) {
    ++frames_;
    if (endpoint_ == Endpoint::kInSpeech) {
        quiet_run_ = voiced ? 0 : quiet_run_ + 1;
        // The `quiet_run_ > 0` check keeps a vad_eos of 0 from ending speech on a voiced frame.
        // With vad_eos 300, the 15th unvoiced frame ends the utterance.
        if (quiet_run_ * kFrameMs >= vad_eos_ms_ && quiet_run_ > 0) endpoint_ = Endpoint::kAfterSpeech;
        return;
    }
    if (voiced) {
        burst_gap_ = 0;
        if (++burst_voiced_ >= kBurstFrames) {
            endpoint_ = Endpoint::kInSpeech;
            heard_speech_ = true;
            quiet_run_ = 0;
            return;
        }
    } else if (burst_voiced_ > 0 && ++burst_gap_ > kBurstGapFrames) {
        burst_voiced_ = 0;
        burst_gap_ = 0;
    }
    // vad_bos counts every judged frame, voiced ones included. A vad_bos of 500 ends the utterance
    // at frame 25.
    if (frames_ * kFrameMs >= vad_bos_ms_) endpoint_ = Endpoint::kAfterSpeech;
}

}  // namespace msc
