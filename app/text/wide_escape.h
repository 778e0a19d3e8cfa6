#pragma once
// The escaped form in which command words are stored in the settings file: wide text as
// narrow bytes with "\u" escapes.
#include <string>
#include <string_view>

namespace parlomo {

// Every UTF-16 code unit of U+0100 or above becomes "\u" and four lower-case hex digits
// (high byte first), every unit below U+0100 the single byte of its value:
// u"A中" gives "A\\u4e2d". Surrogate pairs become two escapes.
std::string EscapeWide(std::u16string_view text);

// The reverse, to the locale's narrow encoding: "\u" or "\U" and four hex digits (either
// case) stand for one UTF-16 code unit; consecutive escapes are decoded together, so the
// two escapes of a surrogate pair give their one character. Every other byte is copied as
// it is, and so is anything that is not a whole escape: a backslash followed by fewer than
// four characters at the end of the text, by characters that are not four hex digits,
// or by "u0000" (a NUL is no character of a stored word). Never reads past the text.
// Code units the locale's encoding cannot hold become "?", a lone surrogate U+FFFD in
// that encoding (platform/text_codec.h).
std::string UnescapeWide(std::string_view escaped);

}  // namespace parlomo
