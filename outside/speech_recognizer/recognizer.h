#pragma once
// A speech recognizer for one model, fed whole recordings of 16 kHz mono 16-bit audio.
#include <cstdint>
#include <span>
#include <string>

namespace speech {

struct Recognition {
    enum class Status { kText, kNoSpeech, kFailed };
    Status status = Status::kFailed;
    std::string text;   // kText: the words heard, UTF-8
    std::string error;  // kFailed: the cause
};

class Recognizer {
public:
    virtual ~Recognizer() = default;
    // Safe to call from several threads; an implementation serialises its decoder.
    virtual Recognition Recognize(std::span<const int16_t> samples) = 0;
    // For log lines: the engine and model.
    virtual std::string Describe() const = 0;
};

// True when the recording is too faint to hold speech at all (digital silence, a muted
// input), so that no decoder time is spent on it.
bool IsSilent(std::span<const int16_t> samples);

}  // namespace speech
