#pragma once
// PocketSphinx with an acoustic model, a language model and a pronunciation dictionary.
// The decoder is loaded once and kept; one recognition runs at a time. Grammars become
// extra searches of the same decoder, switched to for one recognition and back.
#include <filesystem>
#include <memory>
#include <mutex>

#include "outside/speech_recognizer/grammar_searches.h"
#include "outside/speech_recognizer/recognizer.h"

typedef struct ps_decoder_s ps_decoder_t;

namespace speech {

struct PocketSphinxModel {
    std::filesystem::path acoustic_model;  // folder
    std::filesystem::path language_model;  // binary n-gram file
    std::filesystem::path dictionary;
};

class PocketSphinxRecognizer : public Recognizer {
public:
    // Loads the decoder; null with the cause in `error` when a file is missing or the
    // decoder does not accept them.
    static std::unique_ptr<PocketSphinxRecognizer> Load(const PocketSphinxModel& model, std::string* error);
    ~PocketSphinxRecognizer() override;

    Recognition Recognize(std::span<const int16_t> samples) override;
    // Grammars outside the outline of jsgf_outline.h are refused before the parser sees them.
    GrammarRecognition RecognizeGrammar(std::span<const int16_t> samples, std::string_view jsgf) override;
    std::string Describe() const override;

    // Grammars kept parsed; each is a search of a few hundred kilobytes at most.
    static constexpr size_t kGrammarsKept = 8;

private:
    PocketSphinxRecognizer(PocketSphinxModel model, ps_decoder_t* decoder);

    // With mutex_ held: one utterance of `samples` on the decoder's current search.
    Recognition DecodeLocked(std::span<const int16_t> samples);
    // With mutex_ held: the search name of `jsgf`, added when new; empty with the cause
    // in `error` when the decoder refuses the grammar.
    std::string GrammarSearchLocked(std::string_view jsgf, std::string* error);

    PocketSphinxModel model_;
    std::mutex mutex_;
    ps_decoder_t* decoder_;
    const std::string free_talk_search_;  // the language model's search, active between grammars
    GrammarSearches grammars_{kGrammarsKept};
};

}  // namespace speech
