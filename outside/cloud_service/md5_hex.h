#pragma once
// MD5 (RFC 1321) as 32 lower-case hex digits, through OpenSSL's libcrypto: the session key
// of a request is the digest of its date and the account's developer key.
#include <string>
#include <string_view>

namespace cloud {

// Empty only when libcrypto cannot allocate, so that every key check then fails.
std::string Md5Hex(std::string_view bytes);

}  // namespace cloud
