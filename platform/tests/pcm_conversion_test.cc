#include "platform/wav_device/pcm_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace parlomo {
namespace {

PcmAudio Tone(int rate, int channels, double hz, std::size_t frames) {
    PcmAudio audio{rate, channels, {}};
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            audio.samples.push_back(static_cast<std::int16_t>(std::lround(10000 * std::sin(2 * M_PI * hz * i / rate))));
    return audio;
}

// A 250 Hz tone keeps its shape through every change the devices make; a linear
// interpolation stays within a few units of 10000 at speech rates.
TEST(ConvertPcm, KeepsATonesShapeAcrossRatesAndChannels) {
    struct Case {
        int from_rate;
        int from_channels;
        std::uint32_t to_rate;
        std::uint16_t to_channels;
    };
    const Case cases[] = {
        {16000, 1, 8000, 1}, {8000, 1, 16000, 1}, {44100, 2, 16000, 1},
        {48000, 6, 8000, 1}, {22050, 1, 16000, 2}, {16000, 1, 16000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from_rate) + " Hz x" + std::to_string(c.from_channels) + " to " +
                     std::to_string(c.to_rate) + " Hz x" + std::to_string(c.to_channels));
        const std::size_t frames = static_cast<std::size_t>(c.from_rate) / 2;
        std::vector<std::int16_t> out = ConvertPcm(Tone(c.from_rate, c.from_channels, 250, frames), c.to_rate,
                                                   c.to_channels);
        ASSERT_EQ(out.size(), frames * c.to_rate / c.from_rate * c.to_channels);
        for (std::size_t j = 0; j < out.size(); ++j) {
            // Past the file's last frame there is nothing to interpolate towards: it is held.
            if ((j / c.to_channels) * c.from_rate >= (frames - 1) * c.to_rate) break;
            double expected = 10000 * std::sin(2 * M_PI * 250 * static_cast<double>(j / c.to_channels) / c.to_rate);
            ASSERT_NEAR(out[j], expected, 60) << "sample " << j;
        }
    }
}

TEST(ConvertPcm, GivesNothingForNothing) {
    EXPECT_TRUE(ConvertPcm(PcmAudio{16000, 1, {}}, 8000, 1).empty());
    EXPECT_TRUE(ConvertPcm(PcmAudio{16000, 2, {5}}, 8000, 1).empty()) << "half a frame";
    EXPECT_TRUE(ConvertPcm(PcmAudio{16000, 1, {5, 6}}, 0, 1).empty());
}

}  // namespace
}  // namespace parlomo
