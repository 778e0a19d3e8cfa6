#pragma once
// UTF-8 <-> UTF-16 for the window layer: layout files are UTF-8, control texts are wide.
// Short names over the platform layer's conversions (the one place text is converted).
// Invalid input never throws: bad UTF-8 bytes and lone surrogates become U+FFFD.
#include <string>
#include <string_view>

namespace ui {

std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);

}  // namespace ui
