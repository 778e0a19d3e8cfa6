#pragma once
// Intents by keyword: "name: word, two words" lines; a text has the intent of the first
// line one of whose keywords it holds as whole words (case ignored).
#include <string>
#include <vector>

namespace kwo_nlu {

struct Intent {
    std::string name;
    std::vector<std::string> keywords;  // lower case, single blanks between words
};

// False when the file cannot be read. Lines without ":" or without a name are skipped.
bool ReadIntentFile(const std::string& path, std::vector<Intent>* intents);

// The first intent matching `text`, with the keyword that matched; nullptr when none does.
const Intent* MatchIntent(const std::vector<Intent>& intents, const std::string& text,
                          std::string* keyword);

}  // namespace kwo_nlu
