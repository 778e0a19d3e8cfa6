#pragma once
// The recognized text (UTF-8 from the recognizer) in the encoding the session asked for.
#include <string>
#include <string_view>

#include "outside/msc/session_settings.h"

namespace msc {

// Converts `utf8` to `encoding` through iconv. A character GB2312 cannot hold, or a byte
// that is not UTF-8, becomes one "?" so that the rest of the text still arrives. False with
// the cause in `error` only when the converter itself cannot be had.
bool EncodeResultText(std::string_view utf8, ResultEncoding encoding, std::string* out, std::string* error);

}  // namespace msc
