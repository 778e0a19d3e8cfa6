/*
 * Forwarding wrappers: each call passes its text straight to the platform codec.
 */
#include "ui/utf_text.h"

#include "platform/text_codec.h"

namespace ui {

std::u16string FromUtf8(std::string_view utf8) { return parlomo::Utf8ToUtf16(utf8); }

std::string ToUtf8(std::u16string_view text) { return parlomo::Utf16ToUtf8(text); }

}  // namespace ui
