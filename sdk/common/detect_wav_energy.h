#pragma once
// The energy voice detector (vadmode=energy): frame energies of 30 ms frames advanced by
// 10 ms, compared with an adaptive noise level, decided in blocks of 13 frames.
#include <cstdint>
#include <vector>

#include "sdk/common/detect_wav.h"

namespace kwo {

class DetectWavEnergy : public DetectWav {
public:
    int init(const DetectWavParams& params) override;
    void reset() override;

protected:
    int detectStep() override;

private:
    static constexpr int kBlockFrames = 13;
    static constexpr double kNoiseRate = 0.0025;
    static constexpr double kEnergyFloor = 0.0;
    static constexpr double kSmoothing = 8.0;
    static constexpr double kInitialNoise = 300.0;

    static constexpr int kShiftsPerFrame = 3;  // 30 ms frames advanced by 10 ms

    // Sums over one frame shift, so each sample is read once though it lies in three frames.
    struct ShiftSums {
        int64_t all = 0;           // every sample, for the frame mean
        int64_t loud = 0;          // samples at or beyond +-100
        int64_t loud_squares = 0;
        int quiet = 0;             // samples within +-100
    };
    ShiftSums shiftSums(const int16_t* samples) const;
    // The energy in dB of the frame made of three consecutive shifts.
    double frameEnergy(const ShiftSums* shifts);
    // Updates the smoothed energy and noise level with one frame; true when voiced.
    bool decideFrame(double energy);
    // Decides one block of 13 frames starting at `block` and consumes its 13 shifts.
    void processBlock(const int16_t* block);

    int frame_length_ = 480;
    int frame_shift_ = 160;
    int head_frames_ = 0;
    int tail_frames_ = 0;
    bool head_on_ = true;
    bool tail_on_ = true;

    double smoothed_ = 0.0;
    double noise_ = kInitialNoise;
    bool first_frame_ = true;
    int silence_frames_ = 0;
    uint32_t random_state_ = 1;
    // The latest consumed audio before voice begins, so the voice keeps its onset.
    std::vector<int16_t> pre_roll_;
};

}  // namespace kwo
