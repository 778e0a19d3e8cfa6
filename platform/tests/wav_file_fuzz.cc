// libFuzzer target for the WAVE reader and the conversion the file device applies to what
// it reads. The first byte picks the format asked for; the rest is the file. Checks that
// what parses holds whole frames within the reader's limits, and that the conversion
// gives exactly the number of frames it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/wav_device/pcm_conversion.h"
#include "platform/wav_file.h"

using namespace parlomo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t rates[] = {8000, 16000, 11025, 48000};
    std::uint32_t rate = rates[data[0] & 3];
    auto channels = static_cast<std::uint16_t>(1 + (data[0] >> 2 & 1));
    std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    PcmAudio audio;
    std::string error;
    if (!ParseWav(file, &audio, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (audio.channels < 1 || audio.channels > 8 || audio.sample_rate < 1 || audio.sample_rate > 384000) std::abort();
    if (audio.samples.size() % static_cast<std::size_t>(audio.channels) != 0) std::abort();
    // Long files at low rates would only slow the search down.
    if (audio.samples.size() > 1 << 16 || audio.sample_rate < 1000) return 0;
    std::uint64_t frames = audio.samples.size() / static_cast<std::size_t>(audio.channels);
    std::vector<std::int16_t> converted = ConvertPcm(audio, rate, channels);
    if (converted.size() != frames * rate / static_cast<std::uint64_t>(audio.sample_rate) * channels) std::abort();
    return 0;
}
