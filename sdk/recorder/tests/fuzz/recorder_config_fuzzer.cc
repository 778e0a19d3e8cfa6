// libFuzzer target for the recorder's configuration rules. The first byte picks what runs
// on the rest: bit 0 splits it at "#" first, bit 1 adds the defaults, bit 2 takes
// "continuous" out, bit 3 reads the device settings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sdk/common/config_map.h"
#include "sdk/recorder/recorder_config.h"

// KWO_LOG and kwo_get_error_info come from sdk/tests/fuzz/kwo_log_stub.cc.

namespace {

void Check(const std::string& text, uint8_t options) {
    kwo::ConfigMap map;
    if (!kwo::ParseConfig(text.c_str(), &map)) return;
    const kwo::ConfigMap original = map;
    if (options & 0x02) {
        kwo::AppendRecorderConfigDefault(&map);
        if (!map.count("encode") || !map.count("realtime")) __builtin_trap();
        // Only added, never changed.
        for (const auto& [key, value] : original) {
            if (map.at(key) != value) __builtin_trap();
        }
    }
    if (options & 0x04) {
        const bool said_yes = map.count("continuous") && map.at("continuous") == "yes";
        if (kwo::TakeContinuous(&map) != said_yes || map.count("continuous")) __builtin_trap();
    }
    if (options & 0x08) {
        kwo::DeviceSettings settings;
        if (kwo::ReadDeviceSettings(map, &settings) == kwo::DeviceSettingsError::kNone) {
            const bool rate_ok = settings.samples_per_sec == 16000 || settings.samples_per_sec == 8000;
            if (!rate_ok || settings.buffer_bytes != settings.samples_per_sec / 5) __builtin_trap();
        }
    }
    kwo::RebuildConfig(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos) return 0;
    if (options & 0x01) {
        const kwo::RecorderConfigParts parts = kwo::SplitRecorderConfig(text);
        // The parts put together again give the text back.
        if ((parts.cloud ? parts.main + "#" + *parts.cloud : parts.main) != text) __builtin_trap();
        if (parts.main.find('#') != std::string::npos) __builtin_trap();
        Check(parts.main, options);
        if (parts.cloud) Check(*parts.cloud, options);
    } else {
        Check(text, options);
    }
    return 0;
}
