#pragma once
// The version file that the update site publishes for a channel, outside input read as
// such: at most kVersionFileMaxBytes, each line checked.
//
//   2.5                      the published version (its first 9 characters are read)
//   <64 hex digits>          the installer's SHA-256: a check of the transfer
//   ed25519:<base64>         the installer's detached Ed25519 signature by the maker
//
// Older files without the signature line still parse; without it nothing is installed.
#include <cstddef>
#include <string>
#include <string_view>

namespace parlomo {

// A version file is a few lines; more is not one.
inline constexpr size_t kVersionFileMaxBytes = 4096;
inline constexpr size_t kEd25519SignatureBytes = 64;

// The leading decimal number of `text` after blanks ("1.10abc" → 1.1); 0 when there is none.
double ReadVersionNumber(std::string_view text);

struct PublishedVersion {
    double version = 0;
    // The published version as the user is shown it: the leading number of the first line
    // ("2.5"), empty when there is none.
    std::string version_text;
    std::string sha256;     // lower-case hex; empty when the line is missing or not 64 hex digits
    std::string signature;  // the signature's 64 bytes; empty when the line is missing or malformed
};
PublishedVersion ParseVersionFile(std::string_view text);

}  // namespace parlomo
