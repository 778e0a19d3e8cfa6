/*
 * Lowercases a capability key, splits it on dots and checks for asr.cloud.<mode>, followed by at
 * most a language and then a domain. Any malformed key returns the default Capability, whose kind
 * is kInvalid, because kind is set only at the very end.
 */
#include "outside/cloud_service/capability.h"

#include <cctype>
#include <vector>

namespace cloud {
namespace {

std::vector<std::string> Split(std::string_view key) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t dot = key.find('.', start);
        // Empty pieces are kept: "asr..x" gives "asr", "" and "x", which the caller then refuses.
        pieces.emplace_back(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return pieces;
        start = dot + 1;
    }
}

bool IsEnglish(std::string_view language) {
    // "en_" needs exactly two more characters, as in "en_us"; "en_" alone or "en_usa" stays as
    // given.
    return language == "english" || language == "en" || (language.starts_with("en_") && language.size() == 5);
}

}  // namespace

Capability ParseCapability(std::string_view key) {
    Capability capability;
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> pieces = Split(lower);
    if (pieces.size() < 3 || pieces.size() > 5 || pieces[0] != "asr" || pieces[1] != "cloud") return capability;
    for (const std::string& piece : pieces)
        if (piece.empty()) return capability;
    Capability::Kind kind;
    if (pieces[2] == "freetalk")
        kind = Capability::Kind::kFreeTalk;
    else if (pieces[2] == "grammar")
        kind = Capability::Kind::kGrammar;
    else if (pieces[2] == "dialog")
        kind = Capability::Kind::kDialog;
    else
        return capability;
    for (size_t i = 3; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        // A domain may appear once, and a language after a domain fails, so
        // "asr.cloud.freetalk.music.english" is refused.
        if (piece == "music" || piece == "poi") {
            if (!capability.domain.empty()) return capability;
            capability.domain = piece;
        } else {
            // A language comes before the domain, once.
            if (!capability.language.empty() || !capability.domain.empty()) return capability;
            capability.language = piece;
        }
    }
    // Because the key was lowercased, "asr.cloud.grammar.EN_GB" ends with language "english".
    if (capability.language.empty() || IsEnglish(capability.language)) capability.language = kEnglish;
    capability.kind = kind;
    return capability;
}

}  // namespace cloud
