#pragma once
// The MD5 digest (RFC 1321) of a byte string as 32 lower-case hex digits, first digest byte
// first: what the translation service's signature is made of.
#include <string>
#include <string_view>

namespace parlomo {

std::string Md5Hex(std::string_view bytes);

}  // namespace parlomo
