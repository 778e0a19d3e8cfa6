#pragma once
// The speech service's table of languages: which of Parlomo's codes have a model.
#include <filesystem>

#include "outside/speech_recognizer/recognizer_registry.h"

namespace speech {

// Every English code uses the shared English model from `model_root`; other languages
// have no model yet.
void AddInstalledModels(RecognizerRegistry* registry, const std::filesystem::path& model_root);

}  // namespace speech
