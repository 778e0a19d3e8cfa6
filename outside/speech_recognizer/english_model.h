#pragma once
// The English model this installation has: PocketSphinx with Debian's pocketsphinx-en-us.
#include <filesystem>

#include "outside/speech_recognizer/recognizer_registry.h"

namespace speech {

inline constexpr char kEnglishModel[] = "en-us";
inline constexpr char kDefaultModelRoot[] = "/usr/share/pocketsphinx/model";

// Declares kEnglishModel in `registry`: PocketSphinx from `model_root`'s folder "en-us"
// with "en-us/", "en-us.lm.bin" and "cmudict-en-us.dict". Languages still have to be
// assigned to it; nothing is loaded before the first recognition asks for it.
void AddEnglishModel(RecognizerRegistry* registry, const std::filesystem::path& model_root);

}  // namespace speech
