#pragma once
// The 28 translation languages: the code the translation service knows, the name the
// translation window shows, and the window's target button for each.
#include <string_view>

namespace parlomo {

inline constexpr int kTranslationLanguageCount = 28;

struct TranslationLanguage {
    std::u16string_view code;           // "en", "zh", "yue", ...
    std::u16string_view name;           // "English", ...
    std::u16string_view target_button;  // "SecondEnglish", ...
};

// The language at `index`, or null outside 0..27.
const TranslationLanguage* TranslationLanguageAt(int index);
// The service code of `index`; "zh" for any index outside the table.
std::u16string_view TranslationCode(int index);
// The index whose target button is named `button`, or -1.
int TranslationIndexOfTargetButton(std::u16string_view button);

}  // namespace parlomo
