#pragma once
// Checks a parsed configuration against the key table of one operation and fills in the
// defaults. The core and the engine plug-ins each bring their own tables.
#include <cstddef>

#include "sdk/common/config_map.h"

namespace kwo {

struct ConfigKeyRow {
    const char* key;      // as written in the table (mixed case); looked up lower-cased
    const char* allowed;  // "|a|b|" or nullptr for any value
    const char* def;      // inserted when absent; nullptr or "" inserts nothing
    int missing_code;     // 0 = optional, else returned when the key is absent
};

class ConfigAssistant {
public:
    // Rows in table order; the first failing row ends the check: a value outside the
    // allowed list returns 3, a missing required key its code. Only inserts defaults,
    // never changes a value.
    static int CheckAndRebuild(ConfigMap& map, const ConfigKeyRow* rows, size_t row_count);
};

// The ranges of the voice detector keys (maxseconds 1..60, vadtail, vadseg and vadhead
// 0..30000, vadThreshold 0..100), each checked when present; 3 on the first violation.
int CheckVadConfigRanges(const ConfigMap& map);

}  // namespace kwo
