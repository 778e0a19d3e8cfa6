#pragma once
// Replies are one line of JSON with UTF-8 text as it is (no \u escapes).
#include <json/json.h>

#include <string>

namespace web {

std::string CompactJson(const Json::Value& value);

}  // namespace web
