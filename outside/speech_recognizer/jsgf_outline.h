#pragma once
// The outline of a JSGF grammar text, checked before the decoder's parser sees it: the
// "#JSGF" header, the "grammar" name, then rules only. The parser copies text it has no
// rule for to standard output and carries on, and an import makes it read files; a
// grammar from a client is held to this outline so that neither happens.
#include <string>
#include <string_view>

namespace speech {

// False with the cause in `error` when `text` holds a NUL byte, does not begin with the
// header (after blanks and a UTF-8 byte-order mark) and the grammar name, imports other
// grammars, has a statement that is not a rule, text after its last ";", or a quote, tag
// or comment that does not end. The rules themselves are left to the parser.
bool CheckJsgfOutline(std::string_view text, std::string* error);

}  // namespace speech
