#pragma once
// A voice detector over 16-bit PCM: finds where speech begins and ends and gathers the
// voice. VadDetecter (vad_detecter.h) chooses one of the two implementations by `vadmode`.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kwo {

struct DetectWavParams {
    int sample_rate = 16000;  // 8000 or 16000
    int vad_head_ms = 300;    // 0 switches head detection off
    int vad_tail_ms = 500;    // 0 switches tail detection off
    int threshold = 10;       // energy detector: dB above the noise level
    int max_seconds = 30;     // capacity of the audio one detection may take
};

class DetectWav {
public:
    virtual ~DetectWav() = default;
    // 0, or -1 when the detector cannot be set up with these parameters.
    virtual int init(const DetectWavParams& params);
    // Forgets all audio and decisions; the parameters stay.
    virtual void reset();
    // Takes `count` samples and runs detection on every whole unit they complete.
    virtual int appendAndDetect(const int16_t* samples, size_t count);
    virtual void release() {}
    // True when `bytes` more would exceed the capacity (max_seconds of audio).
    virtual bool wouldOverflow(size_t bytes) const;

    bool voiceBegun() const { return voice_begun_; }
    bool endFound() const { return end_found_; }
    bool noVoice() const { return no_voice_; }
    bool bufferFull() const { return buffer_full_; }
    // Sample positions (from the start of detection) of the voice begin and end; -1 unknown.
    int64_t voiceStart() const { return voice_start_; }
    int64_t voiceEnd() const { return voice_end_; }

    // Moves the voice gathered since the previous take into `voice` (replacing its content).
    void takeVoice(std::vector<int16_t>* voice);

protected:
    // Detection on samples already appended to the input; derived detectors consume what
    // they can and leave the rest in `input_`.
    virtual int detectStep() = 0;
    // Adds samples to the gathered voice, up to the capacity.
    void gather(const int16_t* samples, size_t count);

    DetectWavParams params_;
    size_t capacity_samples_ = 0;
    std::vector<int16_t> input_;  // appended, not yet consumed
    int64_t consumed_ = 0;        // samples consumed since reset
    bool voice_begun_ = false;
    bool end_found_ = false;
    bool no_voice_ = false;
    bool buffer_full_ = false;
    int64_t voice_start_ = -1;
    int64_t voice_end_ = -1;

private:
    size_t appended_samples_ = 0;
    size_t gathered_total_ = 0;
    std::vector<int16_t> gathered_;
};

}  // namespace kwo
