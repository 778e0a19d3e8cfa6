/*
 * Reads kwo_init's configuration string into SysSettings. kwo::ParseConfig parses the string, each
 * known key overrides its default, and numeric values are range-checked. Everything goes into a
 * local value that is assigned to `*settings` only at the end, so a refused string leaves the
 * caller's settings untouched.
 */
#include "outside/kwo_sys/sys_settings.h"

#include "sdk/common/config_map.h"

namespace kwo_sys {

std::vector<std::string> BuiltInCapabilityKeys() {
    return {"asr.cloud.freetalk",         "asr.cloud.freetalk.uyghur",
            "asr.cloud.freetalk.taiwan",  "asr.cloud.freetalk.kazak",
            "asr.cloud.freetalk.music",   "asr.cloud.freetalk.poi",
            "asr.cloud.grammar",          "asr.cloud.dialog",
            "asr.local.freetalk",         "asr.local.grammar.v4",
            "asr.local.dialog"};
}

bool ReadSysSettings(const char* config, SysSettings* settings) {
    kwo::ConfigMap map;
    if (!kwo::ParseConfig(config, &map)) return false;
    SysSettings read;
    if (auto* v = kwo::FindConfigValue(map, "appKey")) read.app_key = *v;
    if (auto* v = kwo::FindConfigValue(map, "developerKey")) read.developer_key = *v;
    if (auto* v = kwo::FindConfigValue(map, "cloudUrl")) read.cloud_url = *v;
    if (auto* v = kwo::FindConfigValue(map, "authpath")) read.auth_path = *v;
    if (auto* v = kwo::FindConfigValue(map, "logfilepath")) read.log_file_path = *v;
    if (auto* v = kwo::FindConfigValue(map, "logfilesize")) {
        int size = 0;
        // logfilesize must be a positive int; zero or a negative value refuses the whole string.
        if (!kwo::ParseConfigInt(*v, &size) || size <= 0) return false;
        read.log_file_size = size;
    }
    if (auto* v = kwo::FindConfigValue(map, "loglevel")) {
        if (!kwo::ParseConfigInt(*v, &read.log_level) || read.log_level < 0) return false;
    }
    if (auto* v = kwo::FindConfigValue(map, "maxsessioncount")) {
        if (!kwo::ParseConfigInt(*v, &read.max_session_count) || read.max_session_count < 0) {
            return false;
        }
    }
    read.smart_space = kwo::ConfigIsYes(map, "smartspace");
    // capkeys is split on ';', with blanks trimmed and empty pieces dropped, so
    // "asr.local.freetalk; asr.cloud.grammar ;nlu.local.recog" gives three keys in that order. A
    // capkeys that is present but empty gives an empty list; only an absent one brings in the
    // built-in list.
    if (auto* v = kwo::FindConfigValue(map, "capkeys")) {
        std::string_view rest(*v);
        while (!rest.empty()) {
            size_t cut = rest.find(';');
            std::string_view key = kwo::TrimBlanks(rest.substr(0, cut));
            if (!key.empty()) read.capability_keys.emplace_back(key);
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    } else {
        read.capability_keys = BuiltInCapabilityKeys();
    }
    *settings = std::move(read);
    return true;
}

}  // namespace kwo_sys
