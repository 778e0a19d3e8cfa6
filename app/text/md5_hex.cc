#include "app/text/md5_hex.h"

#include <openssl/evp.h>

#include <glog/logging.h>
#include <memory>

namespace parlomo {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        // Only a crypto library without MD5 fails here; the signature then matches nothing.
        LOG(ERROR) << "MD5 is not available from the crypto library";
        return std::string(32, '0');
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

}  // namespace parlomo
