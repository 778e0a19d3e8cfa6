#pragma once
// The URL form of one query value.
#include <string>
#include <string_view>

namespace parlomo {

// The UTF-8 bytes of `text` with every byte except the unreserved ASCII characters
// (letters, digits, "-", "_", ".", "~") written as "%" and two lower-case hex digits:
// "a b&c" becomes "a%20b%26c", "中" becomes "%e4%b8%ad". Encoding the separators too keeps
// a dictated "&", "=" or "#" inside its value instead of ending it. A lone surrogate is
// sent as U+FFFD. An empty text stays empty.
std::u16string UrlEncodeUtf8(std::u16string_view text);

}  // namespace parlomo
