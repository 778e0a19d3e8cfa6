#pragma once
// What makes an installer ours: its Ed25519 signature by the maker's private key, checked
// against a public key built into the program. The SHA-256 beside it in the version file
// only catches a transfer gone wrong: whoever serves the file can serve a matching digest.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace parlomo {

// An Ed25519 public key: its 32 bytes.
struct UpdateKey {
    std::array<unsigned char, 32> bytes{};

    // The 32 bytes in base64, as scripts/sign-update prints them; nullopt for anything else.
    static std::optional<UpdateKey> FromBase64(std::string_view text);
};

// The maker's key, which every installer the program starts must be signed with.
const UpdateKey& MakerUpdateKey();

// True when `signature` (64 bytes) is `key`'s Ed25519 signature of `content`.
bool VerifyUpdateSignature(const UpdateKey& key, std::string_view content, std::string_view signature);

// The SHA-256 of `content` in lower-case hex.
std::string Sha256Hex(std::string_view content);

// The SHA-256 of a file's content in lower-case hex; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

}  // namespace parlomo
