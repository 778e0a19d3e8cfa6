#pragma once
// The msc session returns its results in the encoding its parameters ask for
// ("result_encoding = gb2312" in every entry of the program's table); the program delivers
// narrow text in the locale's encoding. This is the one place where the one becomes the other.
#include <string>
#include <string_view>

namespace parlomo {

// The value of "result_encoding" in a session-parameter string ("key = value" pairs joined by
// commas, spaces around either ignored), as an encoding name iconv knows; "UTF-8" when the
// parameters name none ("utf8" is also spelled "UTF-8").
std::string ResultEncodingOf(std::string_view session_parameters);

// `text` in `encoding` as narrow text of the calling thread's locale. Bytes invalid in the
// encoding and characters the locale cannot hold are replaced (see platform/text_codec.h),
// never dropped.
std::string ResultToNarrow(std::string_view text, const std::string& encoding);

}  // namespace parlomo
