/*
 * Reads a keyword file of "name: keyword, keyword" lines into Intents and matches text against
 * them. File keywords and text both pass through Words: "Turn-ON  the Light" becomes " turn on the
 * light ". Stored keywords are then trimmed to forms like "turn on". Matching searches for " turn
 * on " in the padded text, so only whole-word runs match. File order decides ties: the first
 * intent wins, then its first matching keyword.
 */
#include "outside/kwo_nlu/intent_table.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace kwo_nlu {

namespace {
// Lower case, with every run of non-alphanumeric characters as one blank, padded by blanks
// so that whole words can be found with a plain search.
std::string Words(const std::string& text) {
    std::string words = " ";
    for (unsigned char c : text) {
        // Bytes of 0x80 and above count as word characters, so multibyte UTF-8 text stays inside
        // words.
        if (std::isalnum(c) || c >= 0x80) {
            words += static_cast<char>(std::tolower(c));
        } else if (words.back() != ' ') {
            words += ' ';
        }
    }
    if (words.back() != ' ') words += ' ';
    return words;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    // An all-blank string has no first non-blank character and yields an empty string.
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}
}  // namespace

bool ReadIntentFile(const std::string& path, std::vector<Intent>* intents) {
    std::ifstream in(path);
    // An unreadable file returns false before the clear, leaving `intents` as it was.
    if (!in) return false;
    intents->clear();
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        Intent intent;
        intent.name = Trim(line.substr(0, colon));
        if (intent.name.empty()) continue;
        std::stringstream list(line.substr(colon + 1));
        std::string keyword;
        while (std::getline(list, keyword, ',')) {
            // Trim strips the padding Words adds; a keyword of only punctuation becomes empty and
            // is dropped.
            std::string words = Trim(Words(keyword));
            if (!words.empty()) intent.keywords.push_back(words);
        }
        // A line whose keywords were all empty adds no intent.
        if (!intent.keywords.empty()) intents->push_back(std::move(intent));
    }
    return true;
}

const Intent* MatchIntent(const std::vector<Intent>& intents, const std::string& text,
                          std::string* keyword) {
    const std::string words = Words(text);
    for (const Intent& intent : intents) {
        for (const std::string& candidate : intent.keywords) {
            // The blanks on both sides keep "on" from matching inside "turn onward".
            if (words.find(" " + candidate + " ") != std::string::npos) {
                *keyword = candidate;
                return &intent;
            }
        }
    }
    return nullptr;
}

}  // namespace kwo_nlu
