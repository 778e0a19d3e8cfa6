#pragma once
// The cloud engine's audio format names ("pcm16k16bit", "alaw8k8bit", ...) and the name the
// audio carries after encoding.
#include <string>
#include <string_view>

namespace kwo {

// "pcm", "alaw" or "ulaw": the letters before the rate.
std::string CodingOf(std::string_view audioformat);
// 16000 for "pcm16k16bit", "alaw16k8bit" and "ulaw16k8bit"; 8000 for every other name.
int SampleRateOf(std::string_view audioformat);
// The format name of `audioformat` audio encoded with `encode`: unchanged for "none" or its
// own coding; for "alaw" and "ulaw" the coding replaced and 8 bits a sample
// ("pcm16k16bit" + "alaw" = "alaw16k8bit"); the codec's name for every other codec.
std::string EncodedFormatName(std::string_view audioformat, std::string_view encode);

}  // namespace kwo
