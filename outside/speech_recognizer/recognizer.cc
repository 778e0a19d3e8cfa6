#include "outside/speech_recognizer/recognizer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace speech {

bool IsSilent(std::span<const int16_t> samples) {
    // Below -54 dBFS at its loudest there is nothing a decoder could take for words.
    constexpr int kPeakFloor = 64;
    return std::none_of(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) >= kPeakFloor; });
}

namespace {

class KeptUtterance : public Utterance {
public:
    explicit KeptUtterance(Recognizer* recognizer) : recognizer_(recognizer) {}
    void Feed(std::span<const int16_t> samples) override { kept_.insert(kept_.end(), samples.begin(), samples.end()); }
    Recognition Finish() override { return recognizer_->Recognize(kept_); }

private:
    Recognizer* recognizer_;
    std::vector<int16_t> kept_;
};

}  // namespace

std::unique_ptr<Utterance> Recognizer::BeginUtterance() { return std::make_unique<KeptUtterance>(this); }

GrammarRecognition Recognizer::RecognizeGrammar(std::span<const int16_t>, std::string_view) {
    GrammarRecognition result;
    result.grammar_accepted = true;
    result.heard.error = Describe() + " does not recognize with grammars";
    return result;
}

}  // namespace speech
