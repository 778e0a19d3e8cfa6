#pragma once
// Configuration strings: "key=value" pairs joined by ",", parsed into an ordered map and
// rebuilt from it. Every SDK call that takes options, and kwo_init, reads them this way.
#include <map>
#include <string>
#include <string_view>

namespace kwo {

// Keys lower case (byte-wise tolower), values as written; ordered by byte-wise key
// comparison. Neither keys nor values are ever empty or carry outer blanks.
// The same type crosses the plug-in boundary as KwoConfigMap.
using ConfigMap = std::map<std::string, std::string>;

// Parses `text` into `map` (cleared first). NULL is an empty map. Returns false on a
// syntax failure: a piece without "=", or an empty key or value. Empty pieces are skipped,
// a value may contain "=", and a repeated key keeps its last value.
bool ParseConfig(const char* text, ConfigMap* map);

// key=value for each entry in map order, joined by "," (no trailing comma).
std::string RebuildConfig(const ConfigMap& map);

// Without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string_view TrimBlanks(std::string_view text);
std::string ToLowerAscii(std::string_view text);

// The entry for `key` looked up lower-cased, or nullptr.
const std::string* FindConfigValue(const ConfigMap& map, std::string_view key);

// Boolean options are true only when the value is exactly "yes".
bool ConfigIsYes(const ConfigMap& map, std::string_view key);

// Integer options: non-empty, only 0-9 and "-", read as atoi reads them (clamped to int).
bool ParseConfigInt(std::string_view text, int* value);

}  // namespace kwo
