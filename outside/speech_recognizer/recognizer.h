#pragma once
// A speech recognizer for one model, fed whole recordings of 16 kHz mono 16-bit audio.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace speech {

struct Recognition {
    enum class Status { kText, kNoSpeech, kFailed };
    Status status = Status::kFailed;
    std::string text;   // kText: the words heard, UTF-8
    std::string error;  // kFailed: the cause
};

// A recognition restricted to a grammar: either the grammar was refused (it does not
// parse, or names words the model cannot say) or the recording was heard against it.
struct GrammarRecognition {
    bool grammar_accepted = false;
    std::string grammar_error;  // !grammar_accepted: why the grammar was refused
    Recognition heard;          // grammar_accepted: one phrase of the grammar, or nothing
};

class Recognizer {
public:
    virtual ~Recognizer() = default;
    // Safe to call from several threads; an implementation serialises its decoder.
    virtual Recognition Recognize(std::span<const int16_t> samples) = 0;
    // Hears `samples` as one phrase of the JSGF grammar `jsgf` (its public rule). The
    // default is a recognizer that has no grammars: every call fails.
    virtual GrammarRecognition RecognizeGrammar(std::span<const int16_t> samples, std::string_view jsgf);
    // For log lines: the engine and model.
    virtual std::string Describe() const = 0;
};

// True when the recording is too faint to hold speech at all (digital silence, a muted
// input), so that no decoder time is spent on it.
bool IsSilent(std::span<const int16_t> samples);

}  // namespace speech
