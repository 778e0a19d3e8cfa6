/*
 * Stateless helpers over the start text and ConfigMap, shared by the session and the device, that
 * split, default, strip and read settings.
 */
#include "sdk/recorder/recorder_config.h"

#include "sdk/recorder/recorder_log.h"

namespace kwo {

namespace {

constexpr const char* kDefaultMethod = "_tarvo_asr_recoder_engine::AppendConfigDefault";

// Only `text` is lowercased, so `part` must already be lowercase, as both callers pass it.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    return ToLowerAscii(text).find(part) != std::string::npos;
}

}  // namespace

RecorderConfigParts SplitRecorderConfig(std::string_view text) {
    RecorderConfigParts parts;
    // Only the first "#" splits. "a=1#b=2#c" gives main "a=1" and cloud "b=2#c". With no "#",
    // substr takes the whole text and cloud stays empty. "a#" gives a present but empty cloud
    // part.
    size_t hash = text.find('#');
    parts.main = std::string(text.substr(0, hash));
    if (hash != std::string_view::npos) parts.cloud = std::string(text.substr(hash + 1));
    return parts;
}

void AppendRecorderConfigDefault(ConfigMap* map) {
    auto encode = map->find("encode");
    // Values already present are kept, even empty ones; only absent keys get a default.
    if (encode != map->end()) {
        KWO_LOG(kLogTrace, "[%s][%s] Config Speex:%s", kTagRecorder, kDefaultMethod,
                encode->second.c_str());
    } else {
        (*map)["encode"] = "speex";
        KWO_LOG(kLogTrace, "[%s][%s] Config Speex %s", kTagRecorder, kDefaultMethod, "speex");
    }
    auto realtime = map->find("realtime");
    if (realtime != map->end()) {
        KWO_LOG(kLogTrace, "[%s][%s] Config Realtime:%s", kTagRecorder, kDefaultMethod,
                realtime->second.c_str());
    } else {
        (*map)["realtime"] = "yes";
        RecorderLog(kLogTrace, kDefaultMethod, "Config Realtime Set yes");
    }
}

bool TakeContinuous(ConfigMap* map) {
    auto found = map->find("continuous");
    if (found == map->end()) return false;
    // The match is exact and case-sensitive: "YES" gives false, but the key is still removed.
    bool yes = found->second == "yes";
    map->erase(found);
    return yes;
}

DeviceSettingsError ReadDeviceSettings(const ConfigMap& map, DeviceSettings* settings) {
    DeviceSettings read;
    const std::string* format = FindConfigValue(map, "audioformat");
    if (format != nullptr && !format->empty()) {
        // The match is a substring test, so "PCM16K16BIT_X" is accepted. The 16 kHz pattern is
        // tested first. An absent or empty format keeps the defaults of 16000 samples and 3200
        // bytes.
        if (ContainsNoCase(*format, "pcm16k16bit")) {
            read.samples_per_sec = 16000;
            read.buffer_bytes = 3200;
        } else if (ContainsNoCase(*format, "pcm8k16bit")) {
            read.samples_per_sec = 8000;
            read.buffer_bytes = 1600;
        } else {
            return DeviceSettingsError::kAudioFormat;
        }
    }
    const std::string* device = FindConfigValue(map, "deviceid");
    int id = -1;
    // An id that ParseConfigInt refuses falls back to -1, the default device.
    if (device == nullptr || !ParseConfigInt(*device, &id)) id = -1;
    read.device_id = id;
    *settings = read;
    return DeviceSettingsError::kNone;
}

}  // namespace kwo
