/*
 * Percent-encodes text as UTF-8 bytes for use as one query value.
 */
#include "app/text/url_encode.h"

#include "platform/text_codec.h"

namespace parlomo {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

std::u16string UrlEncodeUtf8(std::u16string_view text) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    const std::string utf8 = Utf16ToUtf8(text);
    std::u16string encoded;
    encoded.reserve(utf8.size() * 3);
    // Iterating as unsigned char keeps bytes from 0x80 up positive, so c >> 4 and c & 0x0F index
    // kHex; for example, the byte 0xc3 becomes "%c3".
    for (unsigned char c : utf8) {
        if (IsUnreserved(c)) {
            encoded.push_back(c);
        } else {
            encoded.push_back(u'%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0x0F]);
        }
    }
    return encoded;
}

}  // namespace parlomo
