#pragma once
// What the endpoint tables share: a recognizer that hears what it is told to and keeps what
// it was given, and the reply read back into its parts.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outside/speech_recognizer/recognizer.h"

namespace cloud::testing_parts {

class ScriptedRecognizer : public speech::Recognizer {
public:
    explicit ScriptedRecognizer(std::string words) : next{speech::Recognition::Status::kText, std::move(words), ""} {}

    speech::Recognition Recognize(std::span<const int16_t> samples) override {
        heard_samples = samples.size();
        ++free_talks;
        return next;
    }
    speech::GrammarRecognition RecognizeGrammar(std::span<const int16_t> samples, std::string_view jsgf) override {
        heard_samples = samples.size();
        grammar = jsgf;
        if (!grammar_error.empty()) return {false, grammar_error, {}};
        return {true, "", next};
    }
    std::string Describe() const override { return "scripted"; }

    speech::Recognition next;
    std::string grammar_error;  // non-empty: the grammar is refused with it
    size_t heard_samples = 0;
    int free_talks = 0;
    std::string grammar;
};

struct ParsedReply {
    std::string res_code, token, context;
    int count = -1;  // ResultCount; -1 when absent
    std::vector<std::string> texts;
};

// A reply that is not XML fails the calling test.
ParsedReply Parse(const std::string& xml);

}  // namespace cloud::testing_parts
