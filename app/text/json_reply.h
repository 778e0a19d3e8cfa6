#pragma once
// Reading a web service's JSON reply the way the program always has: comments allowed.
#include <string>
#include <string_view>

#include <json/json.h>

namespace parlomo {

// Parses `reply` into `root`; false with the reader's complaint in `errors` when it is not JSON
// (including JSON nested too deep to read). Never throws.
bool ParseJsonReply(std::string_view reply, Json::Value* root, std::string* errors);

}  // namespace parlomo
