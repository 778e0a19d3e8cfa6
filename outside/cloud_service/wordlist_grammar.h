#pragma once
// A word list grammar ("grammartype=wordlist"): one word or phrase a line, any of which
// may be said. It becomes a JSGF grammar whose one public rule holds the lines as
// alternatives, so that it is recognized like any other grammar.
#include <string>
#include <string_view>

namespace cloud {

// Lines end in "\n" or "\r\n"; blanks around and between words are trimmed, empty lines
// skipped, a leading UTF-8 byte-order mark dropped, words lower-cased (the dictionary's
// spelling). A word holds ASCII letters, digits and ' - _ . only, since anything else is
// either JSGF syntax or no word of the model. False with the cause in `error` for any
// other word or a list without words.
bool WordListToJsgf(std::string_view list, std::string* jsgf, std::string* error);

}  // namespace cloud
