/*
 * Percent-encodes text for a form body: ASCII letters and digits pass unchanged, and every other
 * byte becomes '%' plus two upper-case hexadecimal digits.
 */
#include "sdk/cloud_recog/form_text.h"

namespace kwo {

std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Reserves the worst case, where every byte needs three output characters.
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high nibble comes first, then the low one: byte 0x2C gives '2' then 'C'.
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

}  // namespace kwo
