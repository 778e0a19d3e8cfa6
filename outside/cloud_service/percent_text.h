#pragma once
// The "%XX" text encoding of the confirmation body and of this service's dialog context:
// every byte but an ASCII letter or digit is "%" and two hexadecimal digits.
#include <string>
#include <string_view>

namespace cloud {

// Upper-case hexadecimal, as the engine writes it.
std::string PercentEncode(std::string_view text);

// "%XX" with upper- or lower-case digits becomes its byte; any other byte stands for
// itself ("+" is a plus sign, not a blank). False with the cause in `error` for a "%"
// not followed by two hexadecimal digits.
bool PercentDecode(std::string_view text, std::string* decoded, std::string* error);

}  // namespace cloud
