/*
 * Registers a factory under kEnglishModel that captures the three PocketSphinx paths under
 * model_root/en-us by value and builds a new recognizer from them each time it is called.
 */
#include "outside/speech_recognizer/english_model.h"

#include "outside/speech_recognizer/pocketsphinx_recognizer.h"

namespace speech {

void AddEnglishModel(RecognizerRegistry* registry, const std::filesystem::path& model_root) {
    const std::filesystem::path folder = model_root / "en-us";
    PocketSphinxModel english{folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"};
    registry->AddModel(kEnglishModel, [english](std::string* error) -> std::unique_ptr<Recognizer> {
        return PocketSphinxRecognizer::Load(english, error);
    });
}

}  // namespace speech
