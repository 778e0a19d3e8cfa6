/*
 * Validates a parsed configuration against a table of key rows and fills in defaults, and
 * separately checks the numeric ranges of the voice detector keys. CheckAndRebuild walks the rows
 * in order and looks each key up lower-cased. A present key is checked against its allowed list;
 * an absent one either ends the check with its missing code or gains its default. Both functions
 * stop at the first failure, so defaults from earlier rows may already be in the map when an error
 * is returned.
 */
#include "sdk/common/config_assistant.h"

#include <string>

#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_errors.h"

namespace kwo {

namespace {
constexpr const char* kCheckMethod = "ConfigAssistant::CheckAndRebuild";
constexpr const char* kRangeMethod = "AsrSdk::VoiceCheckConfigCheck";

void LogConfig(const ConfigMap& map) {
    KWO_LOG(kLogTrace, "[%s][%s] config:%s", kTagCommon, kCheckMethod,
            RebuildConfig(map).c_str());
}
}  // namespace

int ConfigAssistant::CheckAndRebuild(ConfigMap& map, const ConfigKeyRow* rows,
                                     size_t row_count) {
    for (size_t i = 0; i < row_count; ++i) {
        const ConfigKeyRow& row = rows[i];
        // Table keys may be mixed case while ParseConfig stores keys lower-cased, so the lookup
        // needs the lowered form.
        std::string key = ToLowerAscii(row.key);
        auto it = map.find(key);
        if (it != map.end()) {
            if (row.allowed != nullptr) {
                // A value holding a bar would match across two allowed values
                // ("yes|no" inside "|yes|no|"), so it is never allowed.
                std::string barred = "|" + it->second + "|";
                // With allowed "|yes|no|", "no" becomes "|no|" and matches, while "n" becomes
                // "|n|" and fails; the comparison is case-sensitive.
                if (it->second.find('|') != std::string::npos ||
                    std::string_view(row.allowed).find(barred) == std::string_view::npos) {
                    LogConfig(map);
                    KWO_LOG(kLogError, "[%s][%s] key:%s,value:%s invalid", kTagCommon,
                            kCheckMethod, row.key, it->second.c_str());
                    return KWO_ERR_CONFIG_INVALID;
                }
            }
            continue;
        }
        // A required key's absence is reported before any default is looked at, so a row with both
        // a code and a default never inserts.
        if (row.missing_code != 0) {
            LogConfig(map);
            KWO_LOG(kLogError, "[%s][%s] %s missing.", kTagCommon, kCheckMethod, row.key);
            return row.missing_code;
        }
        // The default goes in under the lowered key, so FindConfigValue and later rows find it.
        if (row.def != nullptr && row.def[0] != '\0') map.emplace(key, row.def);
    }
    return KWO_SUCCESS;
}

int CheckVadConfigRanges(const ConfigMap& map) {
    struct Range {
        const char* key;
        int low;
        int high;
        const char* message;
    };
    // vadThreshold is mixed case here; FindConfigValue lowers it before the lookup.
    static const Range kRanges[] = {
        {"maxseconds", 1, 60, "[%s][%s] max seconds(must be number and x>=%d AND x<=%d):%s"},
        {"vadtail", 0, 30000, "[%s][%s] vad tail(must be number and x>=%d AND x<=%d):%s"},
        {"vadseg", 0, 30000, "[%s][%s] vad seg(must be number and x>=%d AND x<=%d):%s"},
        {"vadhead", 0, 30000, "[%s][%s] vad head(must be number and x>=%d AND x<=%d):%s"},
        {"vadThreshold", 0, 100,
         "[%s][%s] vad theshold(must be number and x>=%d AND x<=%d):%s"},
    };
    for (const Range& range : kRanges) {
        const std::string* value = FindConfigValue(map, range.key);
        if (value == nullptr) continue;
        int number = 0;
        // A non-number such as "1.5" fails the parse. An overflowing one is clamped to INT_MAX or
        // INT_MIN and so still falls outside every range.
        if (!ParseConfigInt(*value, &number) || number < range.low || number > range.high) {
            KWO_LOG(kLogError, range.message, kTagCommon, kRangeMethod, range.low, range.high,
                    value->c_str());
            return KWO_ERR_CONFIG_INVALID;
        }
    }
    return KWO_SUCCESS;
}

}  // namespace kwo
