/*
 * Keeps the service's single recording in one buffer and moves it through idle, recording and
 * failed states under a mutex, so commands from different threads take effect one at a time. Take
 * hands over a copy converted to 16 kHz; Discard drops it.
 */
#include "outside/speech_service/recorder.h"

#include "outside/speech_recognizer/resample.h"

namespace speech {
namespace {

// Sizes the buffer: with max_seconds 30 it holds 1,440,000 samples.
constexpr size_t kHighestCaptureRate = 48000;

}  // namespace

Recorder::Recorder(std::unique_ptr<CaptureSource> source, int max_seconds)
    : source_(std::move(source)), buffer_(kHighestCaptureRate * static_cast<size_t>(max_seconds)) {}

bool Recorder::Start(std::string* error) {
    std::lock_guard lock(mutex_);
    // Ends any capture still running, so the buffer has no producer when Begin starts a new one.
    source_->End();
    std::string cause;
    if (source_->Begin(&buffer_, &cause)) {
        state_ = State::kRecording;
        return true;
    }
    state_ = State::kFailed;
    start_error_ = cause;
    *error = cause;
    return false;
}

TakenRecording Recorder::Take() {
    TakenRecording taken;
    int rate = 0;
    {
        std::lock_guard lock(mutex_);
        switch (state_) {
        case State::kIdle:
            return taken;
        case State::kFailed:
            state_ = State::kIdle;
            taken.outcome = StopOutcome::kCaptureFailed;
            taken.error = start_error_;
            return taken;
        case State::kRecording:
            source_->End();
            state_ = State::kIdle;
            taken.outcome = StopOutcome::kRecorded;
            // The source has just ended, so no producer is writing and Copy is valid here.
            taken.samples = buffer_.Copy();
            rate = buffer_.sample_rate();
            break;
        }
    }
    // Conversion runs after the lock is released, so a long recording does not hold up other
    // commands.
    if (rate != kRecognitionRate) {
        std::vector<int16_t> converted;
        if (!Resample(taken.samples, rate, kRecognitionRate, &converted, &taken.error)) {
            taken.outcome = StopOutcome::kCaptureFailed;
            taken.samples.clear();
            return taken;
        }
        taken.samples = std::move(converted);
    }
    return taken;
}

bool Recorder::Discard() {
    std::lock_guard lock(mutex_);
    source_->End();
    bool had = state_ != State::kIdle;
    state_ = State::kIdle;
    return had;
}

void Recorder::Close() { Discard(); }

}  // namespace speech
