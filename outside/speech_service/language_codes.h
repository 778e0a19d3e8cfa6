#pragma once
// The language codes the program sends: one per recognition language it offers.
#include <span>
#include <string_view>

namespace speech {

// True when `code` is one of the program's recognition language codes (exact, case-sensitive).
bool IsKnownLanguageCode(std::string_view code);

// All of them, in the program's language order.
std::span<const std::string_view> LanguageCodes();

}  // namespace speech
