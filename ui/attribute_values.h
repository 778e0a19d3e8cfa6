#pragma once
// Readers for the value forms of layout attributes. Each returns false for a malformed
// value and leaves `out` untouched; none throws.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/geometry.h"

namespace ui {

// "#AARRGGBB" or "0xAARRGGBB" (ARGB, 0 meaning "no colour"), or "#RRGGBB" (opaque).
bool ParseColor(std::string_view value, std::uint32_t& out);
// "true"/"false" (also "1"/"0").
bool ParseBool(std::string_view value, bool& out);
// A decimal integer, optionally signed.
bool ParseInt(std::string_view value, std::int64_t& out);
// A decimal integer from 0 to 100000 (widths, heights, paddings).
bool ParseLength(std::string_view value, int& out);
// "left,top,right,bottom".
bool ParseRect(std::string_view value, Rect& out);
// "width,height", both lengths.
bool ParseSize(std::string_view value, Size& out);

// Puts the usual message for a malformed value of attribute `name` into `error` (when
// given) and returns false, for SetAttribute implementations to return.
bool BadAttributeValue(std::string_view name, std::string_view value, std::string* error);

}  // namespace ui
