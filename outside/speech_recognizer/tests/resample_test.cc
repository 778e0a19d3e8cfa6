/*
 * Tests the conversion of audio to the recognizer's format: mixing channels to mono, and
 * resampling to kRecognitionRate. Resampling is checked through output length, zero crossings,
 * loudness, and removal of tones above half the target rate.
 */
#include "outside/speech_recognizer/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace speech {
namespace {

// Sine samples; 1.0 s at 8000 Hz gives 8000 samples.
std::vector<int16_t> Sine(double frequency, int rate, double seconds, double amplitude = 10000) {
    std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return out;
}

// Counts zero crossings. A tone crosses zero twice per cycle, so one second of 440 Hz gives about
// 880.
int SignChanges(const std::vector<int16_t>& s) {
    int changes = 0;
    for (size_t i = 1; i < s.size(); ++i) changes += (s[i - 1] < 0) != (s[i] < 0);
    return changes;
}

// Root mean square of the samples; a sine of amplitude 10000 gives about 7071. Empty input yields
// 0 instead of dividing by zero.
double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

// Resamples to kRecognitionRate and fails the calling test with the error when Resample refuses.
std::vector<int16_t> To16k(const std::vector<int16_t>& mono, int rate) {
    std::vector<int16_t> out;
    std::string error;
    EXPECT_TRUE(Resample(mono, rate, kRecognitionRate, &out, &error)) << error;
    return out;
}

TEST(MixToMono, AveragesChannelsAndDropsAPartialFrame) {
    // Frames of two samples each: (1+3)/2 is 2, (-4-6)/2 is -5, and two 32767 samples average to
    // 32767. The lone 9 is an incomplete frame and is dropped.
    EXPECT_EQ(MixToMono(std::vector<int16_t>{1, 3, -4, -6, 32767, 32767, 9}, 2), (std::vector<int16_t>{2, -5, 32767}));
    EXPECT_EQ(MixToMono(std::vector<int16_t>{5, 6}, 1), (std::vector<int16_t>{5, 6}));
}

TEST(Resample, KeepsLengthPitchAndLoudnessAcrossCommonRates) {
    // A 440 Hz tone of one second, converted to 16 kHz from the rates sound files come in.
    for (int rate : {8000, 11025, 16000, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> out = To16k(Sine(440, rate, 1.0), rate);
        EXPECT_NEAR(static_cast<double>(out.size()), kRecognitionRate, 2);
        EXPECT_NEAR(SignChanges(out), 880, 4);
        EXPECT_NEAR(Rms(out), 10000 / std::sqrt(2.0), 300);
    }
}

TEST(Resample, RemovesWhatCannotBeRepresentedGoingDown) {
    // 9 kHz would fold to 7 kHz at 16 kHz, right where the recognizer listens for hiss sounds.
    for (int rate : {22050, 48000}) {
        SCOPED_TRACE(rate);
        // 9000 Hz lies above the 8000 Hz that 16 kHz audio can hold, so almost nothing of the tone
        // may remain.
        EXPECT_LT(Rms(To16k(Sine(9000, rate, 0.5), rate)), 200);
    }
}

TEST(Resample, HandlesEmptyInputAndRefusesImpossibleRates) {
    std::vector<int16_t> out{1};
    std::string error;
    EXPECT_TRUE(Resample({}, 44100, 16000, &out, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Resample(std::vector<int16_t>{1, 2}, 0, 16000, &out, &error));
    EXPECT_FALSE(Resample(std::vector<int16_t>{1, 2}, 1, 16000, &out, &error));
    EXPECT_NE(error.find("1 Hz"), std::string::npos) << error;
    ASSERT_TRUE(ToRecognitionFormat(std::vector<int16_t>{100, 300}, 2, 16000, &out, &error));
    // Stereo 100 and 300 at 16000 Hz need no rate change, which leaves their average, 200.
    EXPECT_EQ(out, (std::vector<int16_t>{200}));
}

}  // namespace
}  // namespace speech
