#pragma once
// The grammar a grammar-mode request carries after its audio.
#include <string>

#include "sdk/common/config_map.h"

namespace kwo {

inline constexpr size_t kMaxGrammarBytes = 65536;

// With grammartype=id nothing is sent (0, `text` empty: the grammar is named by grammarid).
// Otherwise `grammar` is the text, or with isfile=yes the name of a file holding it.
// A UTF-8 byte-order mark is dropped. 1 for no grammar, 207 for an unreadable or empty file,
// 208 for UTF-16 text, 204 for a text above kMaxGrammarBytes; each logged.
int PrepareGrammarText(const ConfigMap& map, const char* grammar, std::string* text);

}  // namespace kwo
