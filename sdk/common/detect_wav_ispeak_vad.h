#pragma once
// The engine voice detector (vadmode=engine): the voice activity decision of the Speex
// encoder on 20 ms frames, joined into voiced segments.
#include <cstdint>
#include <vector>

#include "sdk/common/detect_wav.h"

namespace kwo {

class DetectWaviSpeakVad : public DetectWav {
public:
    DetectWaviSpeakVad() = default;
    ~DetectWaviSpeakVad() override;
    DetectWaviSpeakVad(const DetectWaviSpeakVad&) = delete;
    DetectWaviSpeakVad& operator=(const DetectWaviSpeakVad&) = delete;

    int init(const DetectWavParams& params) override;
    void reset() override;
    void release() override;

    // The relative quality (0..10) the encoder must reach for a frame to count as voice.
    // Values outside 0..10 are refused with -1.
    int setLevel(float level);

    static constexpr float kDefaultLevel = 3.0f;

protected:
    int detectStep() override;

private:
    bool openEncoder();
    void closeEncoder();
    // The encoder's voice decision for one frame.
    bool frameIsVoice(const int16_t* frame);
    void onFrame(int64_t position, bool voice);

    void* encoder_ = nullptr;
    void* bits_ = nullptr;  // SpeexBits, kept opaque so this header needs no Speex
    int frame_samples_ = 320;
    float level_ = kDefaultLevel;

    // All audio since reset (bounded by the capacity), so a segment can reach back.
    std::vector<int16_t> history_;
    bool in_voice_ = false;
    int64_t segment_start_ = 0;
    int64_t last_voiced_end_ = 0;
    int64_t handed_until_ = 0;  // voice up to here went into the gathered voice
    int64_t unvoiced_run_ = 0;
};

}  // namespace kwo
