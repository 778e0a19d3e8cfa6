/*
 * Hashes bytes with MD5 through libcrypto's one-shot EVP_Digest and spells the digest in
 * lower-case hex.
 */
#include "outside/cloud_service/md5_hex.h"

#include <openssl/evp.h>

namespace cloud {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so a byte 0x3c becomes "3c".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xf];
    }
    return hex;
}

}  // namespace cloud
