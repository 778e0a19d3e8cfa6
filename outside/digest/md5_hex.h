#pragma once
// MD5 (RFC 1321) as 32 lower-case hex digits, through OpenSSL's libcrypto: the translation
// signature of the web services and the session key of the cloud service.
#include <string>
#include <string_view>

namespace digest {

// Empty only when libcrypto cannot allocate, so that every signature check then fails.
std::string Md5Hex(std::string_view bytes);

}  // namespace digest
