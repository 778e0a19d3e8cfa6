/*
 * Holds the state of one detection pass over 16-bit samples. init checks and stores the parameters
 * and sets the capacity to max_seconds times sample_rate, then resets. appendAndDetect feeds input
 * to detectStep until a decision is reached. gather collects samples up to that capacity, and
 * takeVoice hands them over.
 */
#include "sdk/common/detect_wav.h"

#include <algorithm>

namespace kwo {

int DetectWav::init(const DetectWavParams& params) {
    if (params.sample_rate != 8000 && params.sample_rate != 16000) return -1;
    if (params.max_seconds <= 0 || params.vad_head_ms < 0 || params.vad_tail_ms < 0) return -1;
    params_ = params;
    // For example, 60 s at 16000 Hz caps the buffers at 960000 samples.
    capacity_samples_ = static_cast<size_t>(params.max_seconds) * params.sample_rate;
    DetectWav::reset();
    return 0;
}

void DetectWav::reset() {
    input_.clear();
    consumed_ = 0;
    voice_begun_ = end_found_ = no_voice_ = buffer_full_ = false;
    voice_start_ = voice_end_ = -1;
    appended_samples_ = 0;
    gathered_total_ = 0;
    gathered_.clear();
}

bool DetectWav::wouldOverflow(size_t bytes) const {
    // The argument is a byte count: 3200 bytes are 1600 samples.
    return appended_samples_ + bytes / sizeof(int16_t) > capacity_samples_;
}

int DetectWav::appendAndDetect(const int16_t* samples, size_t count) {
    if (end_found_ || no_voice_) return 0;  // decided: later audio changes nothing
    appended_samples_ += count;
    input_.insert(input_.end(), samples, samples + count);
    return detectStep();
}

void DetectWav::gather(const int16_t* samples, size_t count) {
    size_t room = capacity_samples_ > gathered_total_ ? capacity_samples_ - gathered_total_ : 0;
    // Samples beyond the capacity are dropped and the full flag is set, instead of growing the
    // buffer.
    if (count > room) {
        count = room;
        buffer_full_ = true;
    }
    gathered_.insert(gathered_.end(), samples, samples + count);
    gathered_total_ += count;
}

void DetectWav::takeVoice(std::vector<int16_t>* voice) {
    // The swap hands the buffer over without copying, and the clear drops what the caller's vector
    // held. gathered_total_ is not reset, so later gathers still count the taken samples against
    // the capacity.
    voice->swap(gathered_);
    gathered_.clear();
}

}  // namespace kwo
