#pragma once
// The parameter texts of the msc calls: "key = value, key = value". Spaces around keys and
// values do not count; keys are matched without regard to case; empty entries (",," or a
// trailing comma) are skipped; a later key replaces an earlier one.
#include <map>
#include <string>
#include <string_view>

namespace msc {

using ParameterList = std::map<std::string, std::string, std::less<>>;

// False with the cause in `error` when an entry has no "=" or no key. Keys come back
// lower-cased, values as written (trimmed).
bool ParseParameterList(std::string_view text, ParameterList* out, std::string* error);

// A whole decimal number from 0 to `max` (no sign, no spaces, no suffix); false otherwise.
bool ParseBoundedDecimal(std::string_view text, long max, long* out);

// ASCII lower-case copy, for values compared without regard to case.
std::string LowerAscii(std::string_view text);

}  // namespace msc
