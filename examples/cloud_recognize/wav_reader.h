#pragma once
// Reads the audio of a WAVE file that the cloud engine accepts as it is: mono 16-bit PCM at
// 16 or 8 kHz. Anything else is refused with a sentence saying what the file holds.
#include <cstdint>
#include <string>
#include <vector>

struct WavAudio {
    int sample_rate = 0;           // 16000 or 8000
    std::vector<int16_t> samples;  // little-endian PCM as the file holds it
};

enum class WavStatus { kOk, kUnreadable, kUnsupported };

// Fills `audio`; otherwise returns why not, with a readable cause in `error`.
WavStatus ReadWav(const std::string& path, WavAudio* audio, std::string* error);
