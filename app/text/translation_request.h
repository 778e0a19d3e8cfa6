#pragma once
// The translation service's request and reply: the URL for one text, and the translation
// found in a reply.
#include <optional>
#include <string>
#include <string_view>

namespace parlomo {

// The program's account with the translation service.
inline constexpr char kTranslationAppId[] = "58272785326917170";
inline constexpr char kTranslationSalt[] = "1873204519";
inline constexpr char kTranslationKey[] = "Lr7TbW2qYd4NxE9sKa3P";
inline constexpr char16_t kTranslationPath[] = u"/api/trans/vip/translate";

// `base` + "/api/trans/vip/translate?q=…&from=…&to=…&appid=…&salt=…&sign=…": q is the
// URL form of `text`; the signature is the MD5 of app id, the text's UTF-8, salt and key.
std::u16string TranslationUrl(std::u16string_view base, std::u16string_view text, std::u16string_view from,
                              std::u16string_view to);

// The translation in a reply (root "trans_result", element 0, "dst", as UTF-8); "" when a
// member is missing (an error reply); nullopt, logged, when the reply is not JSON or its
// values have other types than these.
std::optional<std::u16string> TranslationFromReply(std::string_view reply);

}  // namespace parlomo
