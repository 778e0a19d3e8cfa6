#pragma once
// The translation signature's digest: MD5 (RFC 1321) as 32 lower-case hex digits, through
// OpenSSL's libcrypto.
#include <string>
#include <string_view>

namespace web {

std::string Md5Hex(std::string_view bytes);

}  // namespace web
