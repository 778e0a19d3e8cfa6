#pragma once
// Conversion of any PCM input to what the recognizers take: 16 kHz, mono, 16-bit.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace speech {

inline constexpr int kRecognitionRate = 16000;

// Averages the channels of interleaved frames; a trailing partial frame is dropped.
std::vector<int16_t> MixToMono(std::span<const int16_t> interleaved, int channels);

// Changes the sample rate of mono audio with a band-limited (sinc) converter: recognizers
// hear a crude converter's aliasing of synthetic and sibilant speech as other words. The
// output holds about n * to_rate / from_rate samples. False with the cause in `error`
// when the rates are out of the converter's range (a ratio beyond 1:256).
bool Resample(std::span<const int16_t> mono, int from_rate, int to_rate, std::vector<int16_t>* out,
              std::string* error);

// MixToMono then Resample to kRecognitionRate.
bool ToRecognitionFormat(std::span<const int16_t> interleaved, int channels, int rate, std::vector<int16_t>* out,
                         std::string* error);

}  // namespace speech
