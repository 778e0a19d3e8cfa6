/*
 * Turns a word list into JSGF text: it splits the list into lines, checks and lower-cases each
 * word, and joins the non-empty lines as alternatives of one public rule. It stops at the first
 * bad word with a message that names the line.
 */
#include "outside/cloud_service/wordlist_grammar.h"

namespace cloud {
namespace {

bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c == '-' ||
           c == '_' || c == '.';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool WordListToJsgf(std::string_view list, std::string* jsgf, std::string* error) {
    // Without this the mark's bytes would fail IsWordByte and the first word would be refused.
    if (list.starts_with("\xEF\xBB\xBF")) list.remove_prefix(3);
    std::string alternatives;
    size_t line_number = 0;
    while (!list.empty()) {
        const size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // The last line may lack a newline; npos then empties the list and ends the loop after
        // that line.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        ++line_number;
        std::string phrase;
        size_t at = 0;
        while (at < line.size()) {
            if (IsBlank(line[at])) {
                ++at;
                continue;
            }
            const size_t start = at;
            while (at < line.size() && !IsBlank(line[at])) ++at;
            const std::string_view word = line.substr(start, at - start);
            // Any byte outside the set, every non-ASCII byte included, refuses the whole list; the
            // message shows at most 40 bytes of the word.
            for (char c : word) {
                if (IsWordByte(c)) continue;
                *error = "line " + std::to_string(line_number) + " of the word list holds \"" +
                         std::string(word.substr(0, 40)) + "\", not a word of letters, digits and ' - _ .";
                return false;
            }
            if (!phrase.empty()) phrase += ' ';
            // Example: the line " Open  The-Door\r" becomes "open the-door", because the \r is
            // trimmed as a blank and the runs of spaces collapse to one.
            for (char c : word) phrase += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (phrase.empty()) continue;
        if (!alternatives.empty()) alternatives += "\n    | ";
        alternatives += phrase;
    }
    if (alternatives.empty()) {
        *error = "the word list holds no words";
        return false;
    }
    *jsgf = "#JSGF V1.0;\ngrammar wordlist;\npublic <phrase> = " + alternatives + ";\n";
    return true;
}

}  // namespace cloud
