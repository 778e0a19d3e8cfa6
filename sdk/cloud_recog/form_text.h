#pragma once
// Text fields of a form body: every byte but ASCII letters and digits as "%XX" (upper-case
// hexadecimal), so that a blank is "%20" and a comma "%2C".
#include <string>
#include <string_view>

namespace kwo {

std::string FormEncode(std::string_view text);

}  // namespace kwo
