#include "outside/speech_service/installed_models.h"

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_service/language_codes.h"

namespace speech {

// Registers the English model found under model_root and assigns it to each known language code
// beginning with "en_"; other codes get no assignment here.
void AddInstalledModels(RecognizerRegistry* registry, const std::filesystem::path& model_root) {
    AddEnglishModel(registry, model_root);
    for (std::string_view code : LanguageCodes()) {
        if (code.starts_with("en_")) registry->Assign(std::string(code), kEnglishModel);
    }
}

}  // namespace speech
