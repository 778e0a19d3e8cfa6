#pragma once
// PocketSphinx with an acoustic model, a language model and a pronunciation dictionary.
// The decoder is loaded once and kept; one recognition runs at a time.
#include <filesystem>
#include <memory>
#include <mutex>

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
    std::string Describe() const override;

private:
    PocketSphinxRecognizer(PocketSphinxModel model, ps_decoder_t* decoder);

    PocketSphinxModel model_;
    std::mutex mutex_;
    ps_decoder_t* decoder_;
};

}  // namespace speech
