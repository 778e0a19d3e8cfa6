#pragma once
// RIFF WAVE files of 16-bit PCM: the stand-in microphone of tests and demonstrations, and
// the spoken samples the recognizers are checked with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace parlomo {

struct PcmAudio {
    int sample_rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved frames
};

// Parses a whole WAVE file held in memory: 16-bit PCM (plain or extensible format),
// 1 to 8 channels, 1 Hz to 384 kHz. A data chunk that claims more than the file holds
// (as streaming writers leave it) is read up to the end of the file. Returns false with
// the cause in `error` for anything else.
bool ParseWav(std::string_view bytes, PcmAudio* out, std::string* error);

// Reads and parses a WAVE file; false with the cause (naming the file) in `error`.
bool ReadWavFile(const std::filesystem::path& path, PcmAudio* out, std::string* error);

}  // namespace parlomo
