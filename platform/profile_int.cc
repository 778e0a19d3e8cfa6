/*
 * Parses a profile integer with C-style leniency and 32-bit wrap-around.
 */
#include "platform/profile_int.h"

#include <cstdint>

namespace parlomo {

int ParseProfileInt(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    uint32_t value = 0;  // unsigned, so that overflow wraps instead of being undefined
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - u'0');
    // " -7" reads 7 and is negated to 4294967289, which the cast makes -7; "4294967295" gives -1
    // without any sign.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace parlomo
