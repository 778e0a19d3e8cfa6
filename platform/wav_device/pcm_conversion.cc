/*
 * Converts 16-bit interleaved audio to another rate and channel count. MixDown averages each frame
 * into a mono signal, and ConvertPcm resamples that signal by integer linear interpolation, then
 * copies each value to every output channel.
 */
#include "platform/wav_device/pcm_conversion.h"

#include <cstddef>

namespace parlomo {
namespace {

std::vector<std::int32_t> MixDown(const PcmAudio& audio) {
    std::size_t channels = static_cast<std::size_t>(audio.channels);
    // A trailing partial frame is dropped: 5 samples on 2 channels give 2 frames.
    std::vector<std::int32_t> mono(audio.samples.size() / channels);
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        std::int64_t sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += audio.samples[frame * channels + c];
        // The division truncates towards zero, so -1 and 0 average to 0.
        mono[frame] = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(channels));
    }
    return mono;
}

}  // namespace

std::vector<std::int16_t> ConvertPcm(const PcmAudio& audio, std::uint32_t rate, std::uint16_t channels) {
    if (audio.channels < 1 || audio.sample_rate < 1 || rate == 0 || channels == 0) return {};
    std::vector<std::int32_t> mono = MixDown(audio);
    if (mono.empty()) return {};
    std::uint64_t from = static_cast<std::uint64_t>(audio.sample_rate);
    // The count is floored: 16000 frames at 16 kHz give 8000 at 8 kHz.
    std::uint64_t frames = mono.size() * std::uint64_t{rate} / from;
    std::vector<std::int16_t> out;
    out.reserve(frames * channels);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // Output frame i lies at input position i * from / rate: between `at` and the next.
        std::uint64_t position = i * from;
        std::size_t at = static_cast<std::size_t>(position / rate);
        std::int64_t fraction = static_cast<std::int64_t>(position % rate);
        std::int64_t left = mono[at];
        std::int64_t right = at + 1 < mono.size() ? mono[at + 1] : left;
        std::int64_t scaled = left * (rate - fraction) + right * fraction;
        // Round half away from zero, as the division alone would truncate towards it.
        std::int64_t half = rate / 2;
        // With left 1, right 2 and fraction 8000 of rate 16000, scaled is 24000; adding 8000 and
        // dividing by 16000 gives 2. The result stays between left and right, so the int16 cast
        // cannot overflow.
        std::int64_t value = (scaled >= 0 ? scaled + half : scaled - half) / static_cast<std::int64_t>(rate);
        for (std::uint16_t c = 0; c < channels; ++c) out.push_back(static_cast<std::int16_t>(value));
    }
    return out;
}

}  // namespace parlomo
