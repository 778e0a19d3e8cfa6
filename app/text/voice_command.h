#pragma once
// What a command press opens: the user's own commands (custom.ini sections "file",
// "website" and "Folder", command word = target), then the question-answer service, then
// a web search. Pure functions; the main window runs them and opens what they name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlomo {

class ProfileStore;

inline constexpr char16_t kQuestionPath[] = u"/qalu/saapi.json";
inline constexpr char kQuestionEngineId[] = "2be19b75f5313456c5756612c7b16e75";
inline constexpr char16_t kNoResultMessage[] = u"找不到返回结果";

// The command word as the settings file keeps it: EscapeWide's bytes, each as the character
// of that value (so a word with "é" keeps it as such, and other characters as "\u" escapes).
std::u16string StoredCommandWord(std::u16string_view word);
// The word a stored key stands for, escapes undone.
std::u16string ReadableCommandWord(std::u16string_view stored);

// The exact lookups, sections "file", "website", "Folder" in this order: the targets stored
// under the key `text` (compared without regard to case), in that order, empty ones left out.
std::vector<std::u16string> ExactCommandTargets(const ProfileStore& profile, const std::string& settings_path,
                                                std::u16string_view text);

// Whether `result_text` (as the recognizer delivered it) matches the stored command word
// `word` taken as an expression ("^(word)$", ECMAScript). A word that is not a valid
// expression matches nothing (logged).
bool CommandWordMatches(std::u16string_view word, const std::string& result_text);

// The expression lookups, sections "website", "file", "Folder" in this order: the target of
// the first matching entry of each section that has one, in that order.
std::vector<std::u16string> ExpressionCommandTargets(const ProfileStore& profile, const std::string& settings_path,
                                                     const std::string& result_text);

// `base` + "/qalu/saapi.json?question=…&engineid=…&language=en|cn" (en for language 0).
std::u16string QuestionUrl(std::u16string_view base, std::u16string_view text, int language_index);
// `base` + "/search?q=…&ie=UTF-8".
std::u16string WebSearchUrl(std::u16string_view base, std::u16string_view text);

// What a question-answer reply asks for.
struct QuestionAnswer {
    enum Kind { Nothing, NoResult, WebSearch, Open } kind = Nothing;
    std::string target;  // Open: what the service names (narrow)
};
// Not JSON: Nothing. "rc" not a string: NoResult (the message). "rc" not "0": WebSearch.
// "rc" "0": Open with semantic[0].pars[0].value; values of other types on that path:
// WebSearch.
QuestionAnswer ReadQuestionReply(std::string_view reply);

// Whether a target named by the question-answer service may be opened: only http and https
// addresses. A remote reply must not start programs or open files on this machine.
bool IsWebAddress(std::string_view target);

}  // namespace parlomo
