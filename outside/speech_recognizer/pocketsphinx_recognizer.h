#pragma once
// PocketSphinx with an acoustic model, a language model and a pronunciation dictionary.
// The decoder is loaded once and kept; one recognition runs at a time. Grammars become
// extra searches of the same decoder, switched to for one recognition and back. An open
// utterance holds the decoder from its beginning to its end or drop; recognitions asked
// for meanwhile wait for it.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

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
    std::unique_ptr<Utterance> BeginUtterance() override;
    std::string Describe() const override;

    // The first two seconds of an utterance give its channel estimate; decoding starts then.
    // Shorter windows, estimated mostly on the quiet before the words, cost words.
    static constexpr size_t kChannelEstimateSamples = 32000;
    // What the decoder is handed at a time (100 ms).
    static constexpr size_t kDecoderBlockSamples = 1600;

    // Grammars kept parsed; each is a search of a few hundred kilobytes at most.
    static constexpr size_t kGrammarsKept = 8;

private:
    class LiveUtterance;

    PocketSphinxRecognizer(PocketSphinxModel model, ps_decoder_t* decoder);

    // With mutex_ held: starts an utterance on the language model, its channel estimated
    // from `first_moments` (up to kChannelEstimateSamples of them), so that what is heard
    // never depends on what was heard before. False with the cause in `error`.
    bool StartUtteranceLocked(std::span<const int16_t> first_moments, std::string* error);
    // With mutex_ held: hands the decoder whole blocks of kDecoderBlockSamples, keeping the
    // rest in `partial` for the next call; the last block, shorter, at the end. False when
    // the decoder fails.
    bool ProcessInBlocksLocked(std::span<const int16_t> samples, std::vector<int16_t>* partial);
    bool ProcessLastBlockLocked(std::vector<int16_t>* partial);
    // With mutex_ held: the mean of the cepstra of `samples`; empty when none come out.
    std::vector<float> CepstralMeanLocked(std::span<const int16_t> samples);
    // Before first use: one utterance so that later ones all meet a settled decoder.
    void SettleLocked();
    // With mutex_ held: waits until no utterance holds the decoder.
    void WaitForDecoderLocked(std::unique_lock<std::mutex>& lock);
    // With mutex_ held: one utterance of `samples` on the decoder's current search.
    Recognition DecodeLocked(std::span<const int16_t> samples);
    // With mutex_ held: the search name of `jsgf`, added when new; empty with the cause
    // in `error` when the decoder refuses the grammar.
    std::string GrammarSearchLocked(std::string_view jsgf, std::string* error);

    PocketSphinxModel model_;
    std::mutex mutex_;
    std::condition_variable decoder_free_;
    bool utterance_open_ = false;  // a LiveUtterance holds the decoder
    ps_decoder_t* decoder_;
    std::vector<float> loaded_cepstral_mean_;  // the model's starting channel estimate
    const std::string free_talk_search_;  // the language model's search, active between grammars
    GrammarSearches grammars_{kGrammarsKept};
};

}  // namespace speech
