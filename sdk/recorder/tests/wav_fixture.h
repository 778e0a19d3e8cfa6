#pragma once
// WAVE files for the recorder's stand-in sound card.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recordertest {

// Writes 16-bit mono PCM at `rate` Hz as a WAVE file.
void WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate);

}  // namespace recordertest
