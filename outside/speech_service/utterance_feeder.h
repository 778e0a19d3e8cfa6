#pragma once
// Recognizes a recording while it is being made. A worker follows the recording buffer as
// the capture fills it (the audio callback is untouched: the worker reads what it has
// published), cuts the audio at the pauses between sentences and recognizes each piece as
// soon as speech comes back after its pause. A stop then leaves only the last piece to
// recognize. The pieces and their recognitions are those of RecognizeInPieces over the
// finished recording, so the words are the same as recognizing it after the stop.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "outside/speech_recognizer/recognizer.h"
#include "outside/speech_service/pause_cutter.h"
#include "outside/speech_service/piece_recognition.h"
#include "outside/speech_service/recording_buffer.h"

namespace speech {

// The recognizer to hear the recording with (loading its model when needed); null with the
// cause in `error` when there is none. Called once, on the worker.
using RecognizerSource = std::function<std::shared_ptr<Recognizer>(std::string* error)>;

class UtteranceFeeder {
public:
    // Follows `buffer` while it holds recognition-rate audio; audio at another rate waits
    // for Finish, which gets it converted. `buffer` must stay valid until StopFollowing.
    UtteranceFeeder(const RecordingBuffer* buffer, RecognizerSource source);
    // Drops what was heard (Drop); waits for the worker, which may be in the middle of one piece.
    ~UtteranceFeeder();
    UtteranceFeeder(const UtteranceFeeder&) = delete;
    UtteranceFeeder& operator=(const UtteranceFeeder&) = delete;

    // Stops reading the buffer; once it returns the buffer may be reset for a new recording.
    void StopFollowing();

    // Stops reading the buffer and drops what was heard without waiting: the worker ends
    // once the piece it may be recognizing is done. Finish may not be called afterwards.
    void Drop();
    // True once the worker has ended, so that destroying the feeder waits for nothing.
    bool WorkerEnded();

    // The words of `recording`, the whole recording at 16 kHz as taken at the stop: the
    // pieces already recognized and the rest. Waits for the worker. Call once. Nothing with
    // the cause in `error` when there was no recognizer.
    std::optional<Recognition> Finish(std::span<const int16_t> recording, std::string* error);

    // Samples read from the buffer while following, and pieces recognized before the stop.
    size_t FedWhileFollowing();
    size_t PiecesBeforeStop();

private:
    void Run();
    void Work();
    // With the lock held on entry and exit: recognizes the pieces `cuts` closes in `audio`.
    void RecognizeCutPieces(std::unique_lock<std::mutex>& lock, Recognizer* recognizer, std::span<const int16_t> audio,
                            const std::vector<size_t>& cuts);

    const RecordingBuffer* buffer_;
    RecognizerSource source_;

    std::mutex mutex_;
    std::condition_variable wake_;  // for the worker: following ended, finish or drop
    std::condition_variable done_;  // for Finish
    bool following_;
    bool dropping_ = false;
    std::optional<std::span<const int16_t>> finishing_;
    bool finished_ = false;
    bool worker_ended_ = false;
    std::optional<Recognition> result_;
    std::string source_error_;

    // The worker's own, read by the accessors under the lock.
    std::vector<int16_t> followed_;  // the audio read from the buffer
    PauseCutter cutter_;
    size_t piece_start_ = 0;
    PieceTexts texts_;
    size_t pieces_before_stop_ = 0;

    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace speech
