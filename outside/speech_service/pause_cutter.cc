/*
 * Finds cut points by splitting the audio into 160-sample frames, classing each as speech or
 * quiet, and placing a cut in the middle of a long pause once speech has resumed. Feed carries a
 * frame split across calls over to the next one, so the cuts do not depend on how the audio is
 * chunked.
 */
#include "outside/speech_service/pause_cutter.h"

#include <algorithm>
#include <cstdlib>

namespace speech {

std::vector<size_t> PauseCutter::Feed(std::span<const int16_t> samples) {
    std::vector<size_t> cuts;
    fed_ += samples.size();
    if (partial_count_ > 0) {
        // Completes a frame left over from the last call: with 100 samples kept and 100 new, 60
        // finish the frame and 40 go on.
        const size_t take = std::min(samples.size(), kFrameSamples - partial_count_);
        std::copy_n(samples.begin(), take, partial_ + partial_count_);
        partial_count_ += take;
        samples = samples.subspan(take);
        if (partial_count_ < kFrameSamples) return cuts;
        TakeFrame(partial_, &cuts);
        partial_count_ = 0;
    }
    while (samples.size() >= kFrameSamples) {
        TakeFrame(samples.data(), &cuts);
        samples = samples.subspan(kFrameSamples);
    }
    // Fewer than 160 samples remain; they wait for the next Feed and are never classed if none
    // comes.
    std::copy(samples.begin(), samples.end(), partial_);
    partial_count_ = samples.size();
    return cuts;
}

void PauseCutter::TakeFrame(const int16_t* frame, std::vector<size_t>* cuts) {
    int64_t sum = 0;
    for (size_t i = 0; i < kFrameSamples; ++i) sum += std::abs(static_cast<int>(frame[i]));
    const int64_t level = sum / static_cast<int64_t>(kFrameSamples);
    quietest_ = quietest_ < 0 ? level : std::min(quietest_, level);
    // With quietest 50 the room's bar is 150, so the fixed 200 decides; with quietest 400 the bar
    // would be 1200 and is capped at 1000.
    const bool speech = level >= kSpeechLevel && level >= std::min<int64_t>(quietest_ * kAboveQuietest, kNoiseBarCap);
    const size_t index = frame_index_++;
    if (!speech) {
        ++quiet_run_;
        return;
    }
    if (piece_speech_ >= kSpeechFrames && quiet_run_ >= kPauseFrames) {
        // A later long pause replaces one whose speech never came back (a click between two
        // stretches of quiet): the cut goes into the pause that precedes the words.
        pause_pending_ = true;
        // quiet_run_ still counts only the frames before this one, so the pause spans frames
        // [index - quiet_run_, index).
        pause_first_ = index - quiet_run_;
        pause_end_ = index;
        resumed_speech_ = 0;
    }
    quiet_run_ = 0;
    if (pause_pending_ && ++resumed_speech_ >= kSpeechFrames) {
        // The cut goes at the pause's middle frame: a pause over frames 100 to 159 cuts at frame
        // 130, sample 20800.
        cuts->push_back((pause_first_ + (pause_end_ - pause_first_) / 2) * kFrameSamples);
        pause_pending_ = false;
        // The confirming frames already belong to the new piece, so it can end at the next pause
        // without more speech.
        piece_speech_ = resumed_speech_;
        return;
    }
    if (!pause_pending_) piece_speech_ = std::min(piece_speech_ + 1, kSpeechFrames);
}

std::vector<std::span<const int16_t>> CutAtPauses(std::span<const int16_t> recording) {
    std::vector<std::span<const int16_t>> pieces;
    if (recording.empty()) return pieces;
    PauseCutter cutter;
    size_t from = 0;
    for (size_t cut : cutter.Feed(recording)) {
        pieces.push_back(recording.subspan(from, cut - from));
        from = cut;
    }
    // Whatever follows the last cut, including a tail shorter than a frame, forms the last piece.
    pieces.push_back(recording.subspan(from));
    return pieces;
}

}  // namespace speech
