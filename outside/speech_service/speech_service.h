#pragma once
// What the service does with each command; the transport is elsewhere. A recording is
// heard by the recognizer of its language while it is made (utterance_feeder.h), so that
// a stop only has its last sentence left to recognize.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "outside/speech_recognizer/recognizer_registry.h"
#include "outside/speech_service/command.h"
#include "outside/speech_service/recorder.h"
#include "outside/speech_service/utterance_feeder.h"

namespace speech {

class SpeechService {
public:
    // The log tells how much was heard, never what, unless `log_words` (a debugging aid:
    // the words are the user's).
    SpeechService(Recorder* recorder, RecognizerRegistry* recognizers, bool log_words = false);
    // Waits for dropped feeders still recognizing a piece.
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // Carries out one command and returns the bytes to answer; empty means no answer.
    // A stop answers the recognized text as JSON, "0" when nothing was heard (or no
    // recording was running) and "1" when recording or recognition failed. Safe to
    // call from several connection threads at once; a long recognition holds up no
    // other command.
    std::string Handle(const Command& command);

private:
    void Start(const Command& command);
    std::string Stop(const Command& command);
    // The words of `recording`: from the feeder when it heard the stop's model, else all
    // recognized now. Either way the recording is heard piece by piece (piece_recognition.h).
    Recognition Recognize(const std::string& what, const std::string& language, std::span<const int16_t> recording,
                          std::unique_ptr<UtteranceFeeder> feeder, const std::string& fed_model,
                          std::string* recognizer_name, std::string* error);
    // Drops `feeder` without waiting for the piece it may be recognizing, so that a
    // stop_quick or a start returns at once; feeders whose worker has ended are let go here.
    void Retire(std::unique_ptr<UtteranceFeeder> feeder);

    Recorder* recorder_;
    RecognizerRegistry* recognizers_;
    const bool log_words_;
    // Held while the recording changes hands, so that a feeder never reads a buffer that a
    // new start resets; never held while recognizing.
    std::mutex recording_mutex_;
    std::unique_ptr<UtteranceFeeder> feeder_;  // follows the running recording, if any
    std::string fed_model_;                    // the model feeder_ hears with
    std::mutex retired_mutex_;
    std::vector<std::unique_ptr<UtteranceFeeder>> retired_;  // dropped, worker maybe still busy
    std::mutex language_mutex_;
    std::string language_;  // the last one announced, for log lines only
};

}  // namespace speech
