// libFuzzer target for the reader of stored command words. The first byte picks the
// locale (bit 0: UTF-8 or ASCII) and what the rest is (bit 1): escaped text for
// UnescapeWide, or UTF-16 text that must come back from EscapeWide and UnescapeWide as
// its narrow form. Checks that text without a backslash passes unchanged.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/text/wide_escape.h"
#include "platform/text_codec.h"

using namespace parlomo;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Units the round trip cannot keep: a backslash may start an escape, and units from
// U+0080 to U+00FF are stored as single bytes, which are no UTF-8.
bool RoundTrips(std::u16string_view text) {
    for (char16_t unit : text)
        if (unit == u'\\' || (unit >= 0x80 && unit <= 0xFF)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = bytes[0];
    const bool utf8_locale = options & 1;
    Check(std::setlocale(LC_ALL, utf8_locale ? "C.UTF-8" : "C") != nullptr);
    const std::string_view rest(reinterpret_cast<const char*>(bytes + 1), size - 1);

    if (!(options & 2)) {
        const std::string text = UnescapeWide(rest);
        if (rest.find('\\') == std::string_view::npos) Check(text == rest);
        return 0;
    }
    std::u16string text(rest.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(rest[2 * i]) | static_cast<uint8_t>(rest[2 * i + 1]) << 8);
    const std::string escaped = EscapeWide(text);
    const std::string back = UnescapeWide(escaped);
    if (utf8_locale && RoundTrips(text)) Check(back == Utf16ToNarrow(text));
    return 0;
}
