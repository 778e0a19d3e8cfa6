#pragma once
// The cloud engine's configuration keys and the audio limits that follow from the format.
#include <cstddef>
#include <string_view>

#include "sdk/common/config_assistant.h"

namespace kwo {

// The six rows checked at session start; defaults are inserted there.
extern const ConfigKeyRow kCloudSessionKeys[6];
// The same rows without defaults, checked at each recognition.
extern const ConfigKeyRow kCloudRecogKeys[6];
inline constexpr size_t kCloudKeyCount = 6;

// Bytes of audio per second of `audioformat` (case ignored); 0 when the format sets no limit.
unsigned BytesPerSecond(std::string_view audioformat);

// pcm16k16bit or pcm8k16bit (case ignored): audio whose length must be even.
bool IsPcm16Bit(std::string_view audioformat);

}  // namespace kwo
