#pragma once
// One dictation session: audio arrives in writes on the caller's audio thread, the endpoint
// detector decides where the utterance ends, and the utterance is then recognized on a
// worker thread of the session so that no write waits for the decoder. Results are fetched
// by polling. Calls on the session are guarded; the worker only hands its outcome back.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outside/msc/endpoint_detector.h"
#include "outside/msc/session_settings.h"
#include "outside/speech_recognizer/recognizer.h"

namespace msc {

// The recognizer a session hears its utterance with; null with the cause in `error` when
// the model is missing or fails to load.
using RecognizerSource = std::function<std::shared_ptr<speech::Recognizer>(std::string* error)>;

// More audio than this in one session expires it.
inline constexpr long kSessionAudioLimitMs = 60 * 1000;

class DictationSession {
public:
    DictationSession(std::string id, const SessionSettings& settings, RecognizerSource recognizer);
    // Waits for a recognition under way: the decoder cannot be interrupted.
    ~DictationSession();
    DictationSession(const DictationSession&) = delete;
    DictationSession& operator=(const DictationSession&) = delete;

    const std::string& id() const { return id_; }

    // One block of 16-bit mono PCM (any byte count; an odd byte waits for its pair) with
    // its audio status. Returns an error code and sets the endpoint and recognition statuses.
    int Write(const void* data, unsigned int bytes, int audio_status, int* endpoint_status, int* recog_status);

    // The result when there is one to fetch; see the library's README for the statuses.
    // Waits up to `wait_ms` for a recognition under way. The text stays valid until the
    // next call on this session.
    const char* GetResult(int* recog_status, int wait_ms, int* error_code);

private:
    enum class Phase { kListening, kRecognizing, kReady, kFetched };
    struct Outcome {
        int error = 0;
        std::string text;
    };

    // With mutex_ held: the utterance is complete; recognize it (or answer at once).
    void CloseInputLocked();
    void Recognize();
    int EndpointStatusLocked() const;
    int RecogStatusLocked() const;

    const std::string id_;
    const SessionSettings settings_;
    const RecognizerSource recognizer_;
    const size_t limit_samples_;

    std::mutex mutex_;
    std::condition_variable outcome_ready_;
    EndpointDetector detector_;
    std::vector<int16_t> audio_;           // the utterance; left alone once input closes
    std::optional<uint8_t> odd_byte_;      // first half of a sample split between writes
    bool last_written_ = false;
    bool expired_ = false;
    Phase phase_ = Phase::kListening;
    Outcome outcome_;
    std::string fetched_;                  // the text handed out last
    std::thread worker_;
};

}  // namespace msc
