#pragma once
// The recorder's reading of its configuration texts: the SDK's "key=value" syntax, a start
// text that may carry a cloud part after "#", the defaults the recorder adds before handing
// a text to kwo_asr, and the device settings it takes for itself. Pure functions, so that
// the rules are tested (and fuzzed) without a device or an engine.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/common/config_map.h"

namespace kwo {

// A start text split at its first "#": the main part and, when there was a "#", the cloud
// part of a double-channel session.
struct RecorderConfigParts {
    std::string main;
    std::optional<std::string> cloud;
};
RecorderConfigParts SplitRecorderConfig(std::string_view text);

// Adds "encode=speex" and "realtime=yes" where absent; logs what it found or set.
void AppendRecorderConfigDefault(ConfigMap* map);

// Removes "continuous" and tells whether it said exactly "yes".
bool TakeContinuous(ConfigMap* map);

// What the device needs from a start text.
struct DeviceSettings {
    std::uint32_t samples_per_sec = 16000;
    std::uint32_t buffer_bytes = 3200;  // 100 ms
    int device_id = -1;                 // the system's default device
};

enum class DeviceSettingsError { kNone, kSyntax, kAudioFormat };

// Reads "audioformat" (a value containing "pcm16k16bit" or "pcm8k16bit", letters in any
// case; absent or empty: 16 kHz) and "deviceid" (digits and "-" only, else the default).
// On failure `*settings` is left unchanged and the error says which rule refused the text.
DeviceSettingsError ReadDeviceSettings(const ConfigMap& map, DeviceSettings* settings);

}  // namespace kwo
