#pragma once
// The integer rule of the profile functions, shared by every profile store.
#include <string_view>

namespace parlomo {

// Leading blanks, an optional sign, then decimal digits up to the first non-digit; no
// digits gives 0. Wraps modulo 2^32 into a signed 32-bit value. An empty text is the
// caller's "missing" case and also gives 0 here.
int ParseProfileInt(std::u16string_view text);

}  // namespace parlomo
