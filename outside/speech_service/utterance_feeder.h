#pragma once
// Hands a recording to the recognizer while it is being made. A worker follows the
// recording buffer as the capture fills it and feeds what is new to an utterance, so the
// capture never waits on the decoder and a stop leaves only the last moments to decode.
// All calls on the utterance, from its beginning to its end or drop, happen on the worker.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "outside/speech_recognizer/recognizer.h"
#include "outside/speech_service/recording_buffer.h"

namespace speech {

// Begins the utterance to feed (loading the model when needed); null with the cause in
// `error` when it cannot.
using UtteranceStarter = std::function<std::unique_ptr<Utterance>(std::string* error)>;

class UtteranceFeeder {
public:
    // Follows `buffer` while it holds recognition-rate audio; audio at another rate waits
    // for Finish, which gets it converted. `buffer` must stay valid until StopFollowing.
    UtteranceFeeder(const RecordingBuffer* buffer, UtteranceStarter start);
    // Drops the utterance unfinished; waits for the worker (at most one piece of decoding,
    // or a model load in progress).
    ~UtteranceFeeder();
    UtteranceFeeder(const UtteranceFeeder&) = delete;
    UtteranceFeeder& operator=(const UtteranceFeeder&) = delete;

    // Stops reading the buffer; once it returns the buffer may be reset for a new recording.
    void StopFollowing();

    // After StopFollowing: feeds the part of `recording` (the whole recording, 16 kHz) not yet
    // fed and ends the utterance. Empty, with the cause in `error`, when no utterance could
    // begin. Call once.
    std::optional<Recognition> Finish(std::span<const int16_t> recording, std::string* error);

    // Samples fed while following, before Finish; for log lines.
    size_t FedWhileFollowing();

private:
    void Run();

    const RecordingBuffer* buffer_;
    UtteranceStarter start_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the worker: follow no more, finish, or drop
    std::condition_variable done_;  // Finish: the worker has an outcome
    bool following_;
    size_t followed_ = 0;  // samples of the buffer taken for feeding
    std::optional<std::span<const int16_t>> finishing_;
    bool dropping_ = false;
    bool finished_ = false;
    std::optional<Recognition> result_;
    std::string start_error_;
    std::thread worker_;
};

}  // namespace speech
