#pragma once
// Where a recording of several sentences may be cut into pieces that are recognized one by
// one: in the middle of a pause between stretches of speech. Decided from the audio alone,
// 10 ms at a time from the start of the recording, so the cut points are the same however
// the audio arrives (whole, in a capture's blocks, in odd sizes). A cut is only placed once
// speech has come back after the pause, so quiet at the start or the end of a recording,
// and pauses shorter than kPauseFrames, never cut: a single sentence stays whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace speech {

class PauseCutter {
public:
    static constexpr size_t kFrameSamples = 160;  // 10 ms at 16 kHz
    // A frame is speech when its mean absolute level reaches kSpeechLevel (about -44 dBFS)
    // and stands clearly above the quietest frame heard so far (the room's noise). Before
    // any quiet was heard (words from the first moment) the quietest frame is speech
    // itself, so the room's part of the bar is capped at kNoiseBarCap (about -30 dBFS).
    static constexpr int kSpeechLevel = 200;
    static constexpr int kAboveQuietest = 3;
    static constexpr int kNoiseBarCap = 1000;
    // Quiet for this long after speech is a pause between sentences (500 ms); shorter gaps
    // are the breath between words.
    static constexpr size_t kPauseFrames = 50;
    // Speech frames a piece needs before a pause can end it, and speech frames after a
    // pause that confirm speech came back (a click or a cough does not).
    static constexpr size_t kSpeechFrames = 10;

    // The next audio of the recording (16 kHz mono), any amount. Returns the cut points
    // this audio confirmed, as sample offsets from the start of the recording, ascending.
    std::vector<size_t> Feed(std::span<const int16_t> samples);

    // Samples fed so far.
    size_t fed() const { return fed_; }

private:
    void TakeFrame(const int16_t* frame, std::vector<size_t>* cuts);

    size_t fed_ = 0;
    int16_t partial_[kFrameSamples] = {};
    size_t partial_count_ = 0;
    size_t frame_index_ = 0;       // of the next whole frame
    int64_t quietest_ = -1;        // lowest frame level so far, -1 before the first frame
    size_t piece_speech_ = 0;      // speech frames in the current piece, up to kSpeechFrames
    size_t quiet_run_ = 0;         // quiet frames since the last speech frame
    bool pause_pending_ = false;   // a pause after speech waits for speech to come back
    size_t pause_first_ = 0;       // its first and last frame + 1
    size_t pause_end_ = 0;
    size_t resumed_speech_ = 0;    // speech frames since that pause
};

// The pieces of a whole recording: [0, cut1), [cut1, cut2), ... [cutN, size). One piece
// when there is no pause; none for an empty recording.
std::vector<std::span<const int16_t>> CutAtPauses(std::span<const int16_t> recording);

}  // namespace speech
