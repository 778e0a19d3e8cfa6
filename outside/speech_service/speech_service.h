#pragma once
// What the service does with each command; the transport is elsewhere.
#include <mutex>
#include <string>

#include "outside/speech_recognizer/recognizer_registry.h"
#include "outside/speech_service/command.h"
#include "outside/speech_service/recorder.h"

namespace speech {

class SpeechService {
public:
    SpeechService(Recorder* recorder, RecognizerRegistry* recognizers);

    // Carries out one command and returns the bytes to answer; empty means no answer.
    // A stop answers the recognized text as JSON, "0" when nothing was heard (or no
    // recording was running) and "1" when recording or recognition failed. Safe to
    // call from several connection threads at once; a long recognition holds up no
    // other command.
    std::string Handle(const Command& command);

private:
    std::string Stop(const Command& command);

    Recorder* recorder_;
    RecognizerRegistry* recognizers_;
    std::mutex language_mutex_;
    std::string language_;  // the last one announced, for log lines only
};

}  // namespace speech
