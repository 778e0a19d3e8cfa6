#include "outside/speech_recognizer/recognizer.h"

#include <algorithm>
#include <cstdlib>

namespace speech {

bool IsSilent(std::span<const int16_t> samples) {
    // Below -54 dBFS at its loudest there is nothing a decoder could take for words.
    constexpr int kPeakFloor = 64;
    return std::none_of(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) >= kPeakFloor; });
}

GrammarRecognition Recognizer::RecognizeGrammar(std::span<const int16_t>, std::string_view) {
    GrammarRecognition result;
    result.grammar_accepted = true;
    result.heard.error = Describe() + " does not recognize with grammars";
    return result;
}

}  // namespace speech
