#pragma once
// The keys and values of one request's query (and form body), decoded; the first of
// repeated keys counts.
#include <map>
#include <optional>
#include <string>

namespace web {

using QueryParams = std::map<std::string, std::string>;

inline std::optional<std::string> Param(const QueryParams& params, const std::string& key) {
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

}  // namespace web
