/*
 * Maps languages to model names, and model names to a factory plus the recognizer that factory
 * built. Get resolves both maps under one mutex, calls the factory on first use and keeps the
 * shared result. A null result is not stored, so the next Get calls the factory again.
 */
#include "outside/speech_recognizer/recognizer_registry.h"

namespace speech {

void RecognizerRegistry::AddModel(const std::string& model, RecognizerFactory factory) {
    std::lock_guard lock(mutex_);
    // Redeclaring a model also drops any recognizer already loaded for it; callers that still hold
    // the old shared_ptr keep it alive.
    models_[model] = Model{std::move(factory), nullptr};
}

void RecognizerRegistry::Assign(const std::string& language, const std::string& model) {
    std::lock_guard lock(mutex_);
    languages_[language] = model;
}

std::shared_ptr<Recognizer> RecognizerRegistry::Get(std::string_view language, std::string* error) {
    std::lock_guard lock(mutex_);
    auto assigned = languages_.find(language);
    if (assigned == languages_.end()) {
        *error = "no recognition model for " + std::string(language);
        return nullptr;
    }
    auto model = models_.find(assigned->second);
    if (model == models_.end()) {
        *error = "recognition model \"" + assigned->second + "\" of " + std::string(language) + " is not declared";
        return nullptr;
    }
    if (!model->second.loaded) {
        std::string cause;
        model->second.loaded = model->second.factory(&cause);
        if (!model->second.loaded) {
            *error = "recognition model \"" + assigned->second + "\" failed to load: " + cause;
            return nullptr;
        }
    }
    return model->second.loaded;
}

std::string RecognizerRegistry::ModelOf(std::string_view language) const {
    std::lock_guard lock(mutex_);
    auto assigned = languages_.find(language);
    return assigned == languages_.end() ? std::string() : assigned->second;
}

}  // namespace speech
