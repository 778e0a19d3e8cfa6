/*
 * Brings PCM to 16 kHz mono. MixToMono averages each frame's channels, Resample converts the rate
 * with libsamplerate's sinc converter through float samples in [-1, 1), and ToRecognitionFormat
 * chains the two. ToSample rounds and clamps values back to 16 bits.
 */
#include "outside/speech_recognizer/resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace speech {
namespace {

int16_t ToSample(double value) {
    // Clamping matters on the way back, where the filter's ringing can exceed full scale: 1.01 *
    // 32768 rounds to 33096 and becomes 32767.
    return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

}  // namespace

std::vector<int16_t> MixToMono(std::span<const int16_t> interleaved, int channels) {
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    // Integer division drops a trailing partial frame, so 7 samples at 2 channels give 3 frames.
    size_t frames = interleaved.size() / static_cast<size_t>(channels);
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        long sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
        // lround rounds halves away from zero, so 32767 and -32768 average to -0.5, which becomes
        // -1.
        mono[f] = ToSample(static_cast<double>(sum) / channels);
    }
    return mono;
}

bool Resample(std::span<const int16_t> mono, int from_rate, int to_rate, std::vector<int16_t>* out,
              std::string* error) {
    if (from_rate <= 0 || to_rate <= 0) {
        *error = "invalid sample rate " + std::to_string(from_rate) + " -> " + std::to_string(to_rate);
        return false;
    }
    if (from_rate == to_rate || mono.empty()) {
        out->assign(mono.begin(), mono.end());
        return true;
    }
    const double ratio = static_cast<double>(to_rate) / from_rate;
    if (!src_is_valid_ratio(ratio)) {
        *error = "cannot convert " + std::to_string(from_rate) + " Hz to " + std::to_string(to_rate) + " Hz";
        return false;
    }
    std::vector<float> input(mono.size());
    std::transform(mono.begin(), mono.end(), input.begin(), [](int16_t s) { return s / 32768.0f; });
    // The buffer holds the expected count plus 16 spare frames; 100 samples from 8 kHz to 16 kHz
    // get room for 216.
    std::vector<float> output(static_cast<size_t>(std::ceil(mono.size() * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = static_cast<long>(input.size());
    data.data_out = output.data();
    data.output_frames = static_cast<long>(output.size());
    data.src_ratio = ratio;
    // end_of_input makes src_simple flush the filter's tail within this single call.
    data.end_of_input = 1;
    int status = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
    if (status != 0) {
        *error = std::string("sample rate conversion failed: ") + src_strerror(status);
        return false;
    }
    // output_frames_gen, not the buffer's size, is the number of frames actually produced.
    out->resize(static_cast<size_t>(data.output_frames_gen));
    for (size_t i = 0; i < out->size(); ++i) (*out)[i] = ToSample(output[i] * 32768.0);
    return true;
}

bool ToRecognitionFormat(std::span<const int16_t> interleaved, int channels, int rate, std::vector<int16_t>* out,
                         std::string* error) {
    return Resample(MixToMono(interleaved, channels), rate, kRecognitionRate, out, error);
}

}  // namespace speech
