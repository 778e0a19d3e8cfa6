#pragma once
// Turns the audio of a WAVE file into the format a device was opened for.
#include <cstdint>
#include <vector>

#include "platform/wav_file.h"

namespace parlomo {

// Averages the channels of each frame, changes the rate by linear interpolation (enough
// for the 8 and 16 kHz speech the devices record) and repeats the result on `channels`
// channels. The output holds floor(frames * rate / the file's rate) frames, interleaved.
std::vector<std::int16_t> ConvertPcm(const PcmAudio& audio, std::uint32_t rate, std::uint16_t channels);

}  // namespace parlomo
