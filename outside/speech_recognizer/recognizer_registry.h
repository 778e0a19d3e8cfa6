#pragma once
// Which recognizer serves which language. A language is whatever name a program keys it
// by (a language code, a capability); languages name a model; a model is loaded on first
// use and then kept, shared by every language that names it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "outside/speech_recognizer/recognizer.h"

namespace speech {

// Builds the recognizer of one model; null with the cause in `error` when it cannot.
using RecognizerFactory = std::function<std::unique_ptr<Recognizer>(std::string* error)>;

class RecognizerRegistry {
public:
    // Declares a model by name. Declaring a name again replaces its factory.
    void AddModel(const std::string& model, RecognizerFactory factory);
    // Makes `language` use `model`.
    void Assign(const std::string& language, const std::string& model);

    // The recognizer of `language`, loading its model when needed. Null with the cause
    // in `error` when the language has no model or the model fails to load (a failed
    // load is tried again on the next call, so a model installed later is picked up).
    std::shared_ptr<Recognizer> Get(std::string_view language, std::string* error);

    // Name of the model `language` uses; empty when it has none.
    std::string ModelOf(std::string_view language) const;

private:
    struct Model {
        RecognizerFactory factory;
        std::shared_ptr<Recognizer> loaded;
    };

    mutable std::mutex mutex_;  // held while a model loads, so it loads once
    std::map<std::string, Model, std::less<>> models_;
    std::map<std::string, std::string, std::less<>> languages_;
};

}  // namespace speech
