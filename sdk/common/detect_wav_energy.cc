/*
 * Splits appended PCM into blocks of 13 frames of 30 ms advanced by 10 ms, turns each frame into a
 * dB energy, and compares a smoothed energy with an adaptive noise level to call the frame voiced.
 * A block is voiced when most of its frames are. The first voiced block starts the voice with up
 * to 290 ms of pre-roll, and runs of unvoiced blocks report either no voice or the end.
 */
#include "sdk/common/detect_wav_energy.h"

#include <cmath>

#include "sdk/common/vu_log.h"

namespace kwo {

// At 16000 Hz a frame is 480 samples and a shift 160. Head and tail times round up to whole 10 ms
// frames: 300 ms gives 30 and 305 ms gives 31.
int DetectWavEnergy::init(const DetectWavParams& params) {
    if (DetectWav::init(params) != 0) return -1;
    frame_length_ = params.sample_rate * 3 / 100;
    frame_shift_ = params.sample_rate / 100;
    head_frames_ = (params.vad_head_ms + 9) / 10;
    tail_frames_ = (params.vad_tail_ms + 9) / 10;
    head_on_ = params.vad_head_ms != 0;
    tail_on_ = params.vad_tail_ms != 0;
    reset();
    return 0;
}

void DetectWavEnergy::reset() {
    DetectWav::reset();
    smoothed_ = 0.0;
    noise_ = kInitialNoise;
    first_frame_ = true;
    silence_frames_ = 0;
    random_state_ = 1;
    pre_roll_.clear();
}

namespace {

// d * d for every 15-bit generator output: d = (v - 0x3FFF) % 100, the remainder taking the
// sign of the dividend, as the dither is defined.
const uint16_t* DitherSquares() {
    // Built once on first use. Since d lies in -99..99, each square is at most 9801 and fits in 16
    // bits.
    static const auto* table = [] {
        auto* squares = new uint16_t[0x8000];
        for (int v = 0; v < 0x8000; ++v) {
            int d = (v - 0x3FFF) % 100;
            squares[v] = static_cast<uint16_t>(d * d);
        }
        return squares;
    }();
    return table;
}

}  // namespace

DetectWavEnergy::ShiftSums DetectWavEnergy::shiftSums(const int16_t* samples) const {
    ShiftSums sums;
    int64_t all = 0, loud = 0, loud_squares = 0;
    int quiet = 0;
    for (int i = 0; i < frame_shift_; ++i) {
        const int64_t x = samples[i];
        // Quiet means a magnitude below 100. Quiet samples feed only the mean and the quiet count.
        const bool is_loud = x >= 100 || x <= -100;
        all += x;
        loud += is_loud ? x : 0;
        loud_squares += is_loud ? x * x : 0;
        quiet += is_loud ? 0 : 1;
    }
    sums.all = all;
    sums.loud = loud;
    sums.loud_squares = loud_squares;
    sums.quiet = quiet;
    return sums;
}

double DetectWavEnergy::frameEnergy(const ShiftSums* shifts) {
    // A frame is three shifts long; its sums are the sums of its shifts.
    int64_t all = 0, loud = 0, loud_squares = 0;
    int quiet = 0;
    for (int s = 0; s < kShiftsPerFrame; ++s) {
        all += shifts[s].all;
        loud += shifts[s].loud;
        loud_squares += shifts[s].loud_squares;
        quiet += shifts[s].quiet;
    }
    const double mean = static_cast<double>(all) / frame_length_;
    const int loud_count = frame_length_ - quiet;
    // Sum of (x - mean)^2 over the loud samples, expanded.
    double sum = static_cast<double>(loud_squares) - 2.0 * mean * static_cast<double>(loud) +
                 loud_count * mean * mean;
    // Quiet samples add only dither, so digital silence and faint hiss look alike. Each quiet
    // sample draws the next value, so the frame's dither is the sum of its next `quiet` draws.
    const uint16_t* squares = DitherSquares();
    uint32_t state = random_state_;
    uint64_t dither = 0;
    // The generator state carries across frames and blocks and restarts at 1 on reset, so equal
    // audio after a reset gives equal energies. Bits 16 to 30 of the state index the 15-bit table.
    for (int i = 0; i < quiet; ++i) {
        state = state * 214013u + 2531011u;
        dither += squares[(state >> 16) & 0x7FFF];
    }
    random_state_ = state;
    sum += static_cast<double>(dither);
    double ratio = sum / frame_length_;
    // For example, 480 samples alternating +1000 and -1000 give mean 0, a ratio of 1e6 and 60 dB;
    // a ratio at or below 1 gives 0 dB, which decideFrame treats as unvoiced without updating
    // anything.
    return 10.0 * std::log10(ratio > 1.0 ? ratio : 1.0);
}

bool DetectWavEnergy::decideFrame(double energy) {
    if (!(energy > kEnergyFloor)) return false;
    smoothed_ = first_frame_ ? energy : (energy + kSmoothing * smoothed_) / (kSmoothing + 1.0);
    first_frame_ = false;
    // Noise falls at once to a quieter frame but rises by only 0.25% of the gap per frame. With
    // threshold 10, a 60 dB first frame sets both levels to 60. An 80 dB next frame then gives
    // smoothed (80 + 8*60)/9 = 62.2 and noise 60.05, a 2.2 dB gap, so it is still unvoiced.
    noise_ = energy < noise_ ? energy : noise_ + (energy - noise_) * kNoiseRate;
    if (smoothed_ < noise_) smoothed_ = noise_;
    return smoothed_ - noise_ > params_.threshold;
}

void DetectWavEnergy::processBlock(const int16_t* block) {
    // Frame f uses shifts f to f+2, so 15 shifts cover the 13 frames.
    ShiftSums shifts[kBlockFrames + kShiftsPerFrame - 1];
    for (int s = 0; s < kBlockFrames + kShiftsPerFrame - 1; ++s) {
        shifts[s] = shiftSums(block + s * frame_shift_);
    }
    int voiced = 0;
    for (int f = 0; f < kBlockFrames; ++f) {
        if (decideFrame(frameEnergy(shifts + f))) ++voiced;
    }
    const size_t block_samples = static_cast<size_t>(kBlockFrames) * frame_shift_;
    const bool block_voiced = voiced * 2 > kBlockFrames;

    if (block_voiced) {
        if (!voice_begun_) {
            voice_begun_ = true;
            KWO_LOG(kLogInfo, "[%s][%s] voiced", kTagCommon, "DetectWavEnergy::detect");
            // Up to 290 ms before the first voiced block, so the onset is not cut.
            size_t keep = static_cast<size_t>(29) * frame_shift_;
            // At 16000 Hz the pre-roll is capped at 5120 samples, so 480 are skipped and 4640
            // kept. After three silent blocks (consumed 6240), the voice therefore starts at
            // sample 1600.
            size_t skip = pre_roll_.size() > keep ? pre_roll_.size() - keep : 0;
            voice_start_ = consumed_ - static_cast<int64_t>(pre_roll_.size() - skip);
            gather(pre_roll_.data() + skip, pre_roll_.size() - skip);
            pre_roll_.clear();
        }
        silence_frames_ = 0;
    } else {
        silence_frames_ += kBlockFrames;
    }

    if (voice_begun_) {
        gather(block, block_samples);
    } else {
        const size_t pre_roll_capacity = static_cast<size_t>(29) * frame_shift_ + frame_length_;
        pre_roll_.insert(pre_roll_.end(), block, block + block_samples);
        if (pre_roll_.size() > pre_roll_capacity) {
            pre_roll_.erase(pre_roll_.begin(),
                            pre_roll_.begin() + (pre_roll_.size() - pre_roll_capacity));
        }
    }
    consumed_ += static_cast<int64_t>(block_samples);

    if (!block_voiced) {
        // Each unvoiced block adds 13 frames, and the check runs after the block is consumed. A
        // 300 ms head reports no voice after 3 silent blocks (39 > 30). A 500 ms tail ends the
        // voice after 4 (52 > 50), and voice_end_ then includes those gathered silent blocks.
        if (!voice_begun_ && head_on_ && silence_frames_ > head_frames_) {
            no_voice_ = true;
        } else if (voice_begun_ && tail_on_ && silence_frames_ > tail_frames_) {
            end_found_ = true;
            voice_end_ = consumed_;
            KWO_LOG(kLogInfo, "[%s][%s] voiced and find tail", kTagCommon,
                    "DetectWavEnergy::detect");
        }
    }
}

int DetectWavEnergy::detectStep() {
    // A block needs 13 frame starts plus the tail of its last 30 ms frame.
    const size_t block_needed =
        static_cast<size_t>(kBlockFrames - 1) * frame_shift_ + frame_length_;
    const size_t block_samples = static_cast<size_t>(kBlockFrames) * frame_shift_;
    size_t offset = 0;
    // At 16000 Hz a block needs 2400 samples but advances only 2080, so 320 remain to start the
    // next block and are read again there. Once an end or no-voice decision is made, the remaining
    // input stays unread.
    while (!end_found_ && !no_voice_ && input_.size() - offset >= block_needed) {
        processBlock(input_.data() + offset);
        offset += block_samples;
    }
    input_.erase(input_.begin(), input_.begin() + offset);
    if (!input_.empty()) {
        KWO_LOG(kLogTrace, "[%s][%s] reputData", kTagCommon, "DetectWavEnergy::detect");
    }
    return 0;
}

}  // namespace kwo
