// libFuzzer target for the version file an update site serves. The first byte picks what
// the rest is (bit 0): the whole version file, or (bit 1 set as well) a signature line
// alone behind a fixed version and digest. Checks what a parse may give: a signature is
// 64 bytes or nothing, a digest 64 lower-case hex digits or nothing, a version shown to the
// user is made of digits and dots, and nothing is verified by a key that signed nothing.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/housekeeping/update_signature.h"
#include "app/housekeeping/version_file.h"

using namespace parlomo;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((options & 3) == 3) text = "2.0\n" + std::string(64, 'a') + "\n" + text;
    const PublishedVersion published = ParseVersionFile(text);

    Check(published.signature.empty() || published.signature.size() == kEd25519SignatureBytes);
    Check(published.sha256.empty() || published.sha256.size() == 64);
    for (char c : published.sha256) Check(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
    for (char c : published.version_text) Check(std::isdigit(static_cast<unsigned char>(c)) || c == '.');
    Check(published.version >= 0 || published.version_text.empty());
    if (text.size() > kVersionFileMaxBytes) Check(published.version == 0 && published.signature.empty());
    // The all-zero key signs nothing: no input may pass as signed by it.
    if (!published.signature.empty()) Check(!VerifyUpdateSignature(UpdateKey{}, text, published.signature));
    return 0;
}
