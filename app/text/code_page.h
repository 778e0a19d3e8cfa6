#pragma once
// Conversion of narrow text between the two narrow forms the program handles, into a
// buffer the caller owns (replies copied into fixed-size text buffers).
#include <cstddef>
#include <string_view>

namespace parlomo {

enum class CodePage {
    Ansi,  // the narrow encoding of the current locale (what the design calls CP_ACP)
    Utf8,  // UTF-8, the text on the wire
};

// Converts `source`, read in `from`, to `to` through UTF-16 and copies the result with a
// terminating NUL into `destination`, which holds `destination_size` bytes. Never writes
// outside that buffer: when the whole text does not fit, it copies the longest run of
// whole characters that fits with its terminator and returns false. Returns true when
// the whole text was copied. A `destination_size` of 0 (no room even for the
// terminator) writes nothing and returns false.
// Bad input follows platform/text_codec.h (U+FFFD for invalid bytes, "?" for characters
// the target cannot hold).
bool ConvertCodePage(std::string_view source, char* destination, size_t destination_size,
                     CodePage from, CodePage to);

}  // namespace parlomo
