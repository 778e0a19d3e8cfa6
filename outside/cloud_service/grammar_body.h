#pragma once
// The body of a grammar request: the audio followed by `grammarlen` bytes of grammar
// text, of the kind `grammartype` names.
#include <cstddef>
#include <string>
#include <string_view>

#include "outside/cloud_service/task_config.h"

namespace cloud {

// The engine sends at most this much grammar text.
inline constexpr size_t kMaxGrammarBytes = 65536;

enum class GrammarBodyVerdict {
    kSplit,
    kTypeNotSupported,  // grammartype id or vug (stored grammars, none here), absent or unknown
    kLengthInvalid,     // grammarlen absent, not a number, 0, over the limit or over the body
    kGrammarInvalid,    // a word list without words or with a word that is no word
};

// `grammartype` jsgf takes the text as it is; wordlist turns it into JSGF
// (wordlist_grammar.h). Without grammartype the request names a stored grammar, as the
// engine's default "id" does. On kSplit `audio` views the front of `body`.
GrammarBodyVerdict SplitGrammarBody(const TaskConfig& config, std::string_view body, std::string_view* audio,
                                    std::string* jsgf, std::string* error);

}  // namespace cloud
