#pragma once
// What a capability key asks of this service: "asr.cloud.<mode>" (freetalk, grammar,
// dialog) followed by an optional language and an optional domain ("music", "poi"), such
// as "asr.cloud.freetalk.music", "asr.cloud.grammar.english" or "asr.cloud.freetalk.uyghur".
#include <string>
#include <string_view>

namespace cloud {

struct Capability {
    enum class Kind {
        kFreeTalk,
        kGrammar,   // the phrases of a grammar sent with the audio
        kDialog,    // free talk, one turn of a dialog
        kInvalid,   // not a cloud recognition key
    } kind = Kind::kInvalid;
    std::string language;  // the recognizer registry's name: "english" when none is given
    std::string domain;    // "music", "poi" or empty
};

// English variants ("english", "en", "en_us", …) all become "english"; any other language
// name is kept as it is, for the registry to refuse when it has no model for it.
Capability ParseCapability(std::string_view key);

inline constexpr char kEnglish[] = "english";

}  // namespace cloud
