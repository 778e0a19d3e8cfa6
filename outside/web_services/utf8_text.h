#pragma once
// Checks on text that arrives in a query.
#include <string_view>

namespace web {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace web
