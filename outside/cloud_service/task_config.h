#pragma once
// The x-task-config header: "key=value" pairs joined by ",", as the engine rebuilds its
// configuration map. There is no escape, so no value holds a comma.
#include <map>
#include <string>
#include <string_view>

namespace cloud {

using TaskConfig = std::map<std::string, std::string, std::less<>>;

// Blanks around pieces, keys and values are trimmed, keys lower-cased, empty pieces
// skipped, and a key met again replaces the earlier value. False with the cause in
// `error` for a piece without "=" or with an empty key or value.
bool ParseTaskConfig(std::string_view text, TaskConfig* config, std::string* error);

// The value of `key`, or `fallback` when absent.
std::string ValueOr(const TaskConfig& config, std::string_view key, std::string_view fallback);

}  // namespace cloud
