/*
 * Wraps OpenSSL EVP for the update check. It decodes a base64 Ed25519 public key, verifies an
 * Ed25519 signature over whole content in one call, and hashes content or a whole file to
 * lower-case SHA-256 hex. The deleters let unique_ptr free the OpenSSL key and context on every
 * return path.
 */
#include "app/housekeeping/update_signature.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace parlomo {
namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<UpdateKey> UpdateKey::FromBase64(std::string_view text) {
    // 32 bytes are 43 base64 characters and one "=".
    if (text.size() != 44 || text.back() != '=' || text[42] == '=') return std::nullopt;
    // After the shape check, 43 data characters and one pad remain. EVP_DecodeBlock counts the pad
    // as a zero byte, so a valid key decodes to 33 bytes, of which the first 32 are kept. Any
    // character outside base64 makes it return -1, which is refused.
    unsigned char decoded[33];
    const int length =
        EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length != 33) return std::nullopt;
    UpdateKey key;
    std::copy(decoded, decoded + 32, key.bytes.begin());
    return key;
}

bool VerifyUpdateSignature(const UpdateKey& key, std::string_view content, std::string_view signature) {
    // Ed25519 signatures are exactly 64 bytes, and this is checked before any OpenSSL object is
    // made.
    if (signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, PkeyDeleter> public_key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
    if (!public_key || !context) return false;
    // Ed25519 hashes the message itself: no digest is named, and the check is one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(content.data()),
                            content.size()) == 1;
}

std::string Sha256Hex(std::string_view content) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // On failure the result is empty, which never equals a 64-character published digest.
    if (EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte gives two characters, high nibble first; for example, byte 0xa3 gives "a3".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

std::string Sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // The whole file is read into memory. bad() catches a read error partway through.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return Sha256Hex(content);
}

}  // namespace parlomo
