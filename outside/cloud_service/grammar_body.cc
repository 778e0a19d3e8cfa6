/*
 * Cuts a grammar request body into audio and grammar text. grammartype decides whether the request
 * is served at all and how the text becomes JSGF. grammarlen says how many trailing bytes are
 * grammar.
 */
#include "outside/cloud_service/grammar_body.h"

#include "outside/cloud_service/wordlist_grammar.h"

namespace cloud {

GrammarBodyVerdict SplitGrammarBody(const TaskConfig& config, std::string_view body, std::string_view* audio,
                                    std::string* jsgf, std::string* error) {
    const std::string type = ValueOr(config, "grammartype", "id");
    // An absent grammartype reads as "id", so it lands here with the stored-grammar refusal.
    if (type == "id" || type == "vug") {
        *error = "grammartype " + type + " names a stored grammar; none are kept here, send jsgf or wordlist text";
        return GrammarBodyVerdict::kTypeNotSupported;
    }
    if (type != "jsgf" && type != "wordlist") {
        *error = "unknown grammartype \"" + type + "\"";
        return GrammarBodyVerdict::kTypeNotSupported;
    }
    const std::string length_text = ValueOr(config, "grammarlen", "");
    size_t length = 0;
    // An empty value, or one over six characters, is no number; the cap also keeps the digit sum
    // from overflowing.
    bool number = !length_text.empty() && length_text.size() <= 6;
    for (char c : length_text) {
        if (c < '0' || c > '9') number = false;
        if (number) length = length * 10 + static_cast<size_t>(c - '0');
    }
    // E.g. a 1000-byte body with grammarlen 200 splits into its first 800 bytes as audio and its
    // last 200 as grammar. A grammarlen equal to the body size leaves empty audio.
    if (!number || length == 0 || length > kMaxGrammarBytes || length > body.size()) {
        *error = length_text.empty() ? std::string("no grammarlen")
                                     : "grammarlen \"" + length_text + "\" is not 1 to " +
                                           std::to_string(kMaxGrammarBytes) + " bytes within the " +
                                           std::to_string(body.size()) + "-byte body";
        return GrammarBodyVerdict::kLengthInvalid;
    }
    *audio = body.substr(0, body.size() - length);
    const std::string_view text = body.substr(body.size() - length);
    if (type == "jsgf") {
        *jsgf = std::string(text);
        return GrammarBodyVerdict::kSplit;
    }
    return WordListToJsgf(text, jsgf, error) ? GrammarBodyVerdict::kSplit : GrammarBodyVerdict::kGrammarInvalid;
}

}  // namespace cloud
