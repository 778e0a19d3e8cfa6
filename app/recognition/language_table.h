#pragma once
// The 119 recognition languages: index 0..118 <-> code, and what each index routes to.
#include <string_view>

namespace parlomo {

inline constexpr int kLanguageCount = 119;
// Translation source index meaning "this language cannot be translated".
inline constexpr int kNoTranslateSource = 29;

// The code of a language index ("en_US", "cmn_Hans_CN"); empty for an index outside 0..118.
std::u16string_view LanguageCode(int index);
// The index of a code, or -1 when the code is not in the table.
int LanguageIndexOfCode(std::u16string_view code);
// The translation source index for a language index; kNoTranslateSource when none.
int TranslateSourceOf(int index);
// The SDK recorder's capability key for the language index chosen at start-up.
const char* CapabilityKeyFor(int index);

// The number of msc dictation session-parameter strings; an index from 0 to one below it
// picks its own string, every other index the first.
inline constexpr int kMscSessionParameterCount = 7;
// The msc dictation session parameters for the language index chosen at start-up.
const char* MscSessionParametersFor(int index);

}  // namespace parlomo
