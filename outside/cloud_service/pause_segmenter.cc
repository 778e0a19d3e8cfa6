/*
 * Cuts samples into fixed 320-sample frames, carrying any remainder between calls. Each frame's
 * sum of squares marks it voiced or quiet. A candidate segment is published after enough voice,
 * extended in place while it is open, and finished by a long quiet run or by Finish.
 */
#include "outside/cloud_service/pause_segmenter.h"

#include <algorithm>

namespace cloud {

void PauseSegmenter::Append(std::span<const int16_t> samples) {
    size_t at = 0;
    if (!pending_.empty()) {
        // Tops up the leftover to a whole frame first, so frame boundaries stay fixed in the
        // stream however the samples are split across calls.
        const size_t take = std::min(samples.size(), kSegmentFrameSamples - pending_.size());
        pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<ptrdiff_t>(take));
        at = take;
        if (pending_.size() < kSegmentFrameSamples) return;
        Frame(pending_);
        pending_.clear();
    }
    for (; at + kSegmentFrameSamples <= samples.size(); at += kSegmentFrameSamples)
        Frame(samples.subspan(at, kSegmentFrameSamples));
    pending_.assign(samples.begin() + static_cast<ptrdiff_t>(at), samples.end());
}

void PauseSegmenter::Frame(std::span<const int16_t> frame) {
    int64_t energy = 0;
    // Summed in 64 bits, because one frame of full-scale samples reaches about 320 × 32768², which
    // is beyond 32 bits.
    for (int16_t s : frame) energy += static_cast<int64_t>(s) * s;
    const size_t begin = consumed_;
    consumed_ += frame.size();
    if (energy >= kVoicedSumOfSquares) {
        if (!open_) {
            open_ = true;
            candidate_ = {begin, consumed_, false};
            voiced_frames_ = 0;
        }
        candidate_.end = consumed_;
        quiet_run_ = 0;
        // Once it holds enough voice the segment shows, still open.
        if (++voiced_frames_ == kMinVoicedFrames) segments_.push_back(candidate_);
        if (voiced_frames_ >= kMinVoicedFrames) segments_.back() = candidate_;
        return;
    }
    if (open_ && ++quiet_run_ >= kPauseFrames) CloseOpen();
}

void PauseSegmenter::CloseOpen() {
    if (open_ && voiced_frames_ >= kMinVoicedFrames) segments_.back().finished = true;
    open_ = false;
    voiced_frames_ = 0;
    quiet_run_ = 0;
}

void PauseSegmenter::Finish() {
    // Less than a frame left over: too short to change where the speech ends.
    consumed_ += pending_.size();
    pending_.clear();
    CloseOpen();
}

}  // namespace cloud
