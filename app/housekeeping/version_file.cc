/*
 * Parses the version file, one field per line: a decimal version number, a SHA-256 in hex, and a
 * base64 signature after "ed25519:". Each line is read on its own. A malformed digest or signature
 * line leaves that field empty instead of failing the parse, and the caller decides what an empty
 * field means. ReadVersionNumber gives 0 for anything it cannot read.
 */
#include "app/housekeeping/version_file.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <cmath>

namespace parlomo {
namespace {

constexpr size_t kVersionLineMax = 9;
constexpr std::string_view kSignaturePrefix = "ed25519:";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

// Splits off the first line of `*rest` (without its "\n").
std::string_view NextLine(std::string_view* rest) {
    // Without a "\n", the whole rest becomes the line and rest becomes empty, so later calls
    // return empty lines.
    const size_t end = rest->find('\n');
    std::string_view line = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    return line;
}

std::string ReadDigest(std::string_view line) {
    line = Trimmed(line);
    // Exactly 64 hex characters are required after trimming. Upper-case hex is folded to lower
    // case to match Sha256Hex.
    if (line.size() != 64) return {};
    std::string digest;
    for (char c : line) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        digest.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return digest;
}

bool IsBase64Character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
}

// 64 bytes are 86 base64 characters and "==".
std::string ReadSignature(std::string_view line) {
    line = Trimmed(line);
    if (line.substr(0, kSignaturePrefix.size()) != kSignaturePrefix) return {};
    std::string_view encoded = line.substr(kSignaturePrefix.size());
    // For 64 bytes: (64 + 2) / 3 * 4 = 88 characters, ending in "==", and the decode buffer holds
    // 66 bytes.
    constexpr size_t kEncodedSize = (kEd25519SignatureBytes + 2) / 3 * 4;
    if (encoded.size() != kEncodedSize || encoded.substr(kEncodedSize - 2) != "==") return {};
    for (char c : encoded.substr(0, kEncodedSize - 2))
        if (!IsBase64Character(c)) return {};
    unsigned char decoded[kEncodedSize / 4 * 3];
    const int length = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(encoded.data()),
                                       static_cast<int>(encoded.size()));
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (length != static_cast<int>(sizeof decoded)) return {};
    // With the two padding bytes counted, a valid line decodes to 66 bytes, and only the first 64
    // are kept.
    return std::string(reinterpret_cast<const char*>(decoded), kEd25519SignatureBytes);
}

}  // namespace

double ReadVersionNumber(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    double value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                        std::chars_format::fixed);
    (void)end;
    // "inf" and "nan" are not versions.
    return error == std::errc() && std::isfinite(value) ? value : 0;
}

PublishedVersion ParseVersionFile(std::string_view text) {
    PublishedVersion published;
    // Oversized text gives the defaults: version 0, and an empty digest and signature.
    if (text.size() > kVersionFileMaxBytes) return published;
    std::string_view rest = text;
    // The first line is cut to kVersionLineMax characters before it is read.
    const std::string_view first = NextLine(&rest).substr(0, kVersionLineMax);
    published.version = ReadVersionNumber(first);
    if (published.version > 0) {
        std::string_view number = Trimmed(first);
        size_t length = 0;
        // version_text keeps the leading digits and dots of the trimmed line. For example,
        // "1.10\r" gives "1.10" while version is 1.1.
        while (length < number.size() &&
               (std::isdigit(static_cast<unsigned char>(number[length])) || number[length] == '.'))
            ++length;
        published.version_text = std::string(number.substr(0, length));
    }
    published.sha256 = ReadDigest(NextLine(&rest));
    published.signature = ReadSignature(NextLine(&rest));
    return published;
}

}  // namespace parlomo
