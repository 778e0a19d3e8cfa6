#include "outside/speech_service/utterance_feeder.h"

#include <chrono>
#include <vector>

#include "outside/speech_recognizer/resample.h"

namespace speech {
namespace {

// How often the worker looks for new audio while following. The capture callback only
// publishes samples and never signals, so the worker polls; a stop wakes it at once.
constexpr std::chrono::milliseconds kFollowPeriod{30};

}  // namespace

UtteranceFeeder::UtteranceFeeder(const RecordingBuffer* buffer, UtteranceStarter start)
    : buffer_(buffer), start_(std::move(start)), following_(buffer->sample_rate() == kRecognitionRate) {
    worker_ = std::thread([this] { Run(); });
}

UtteranceFeeder::~UtteranceFeeder() {
    {
        std::lock_guard lock(mutex_);
        dropping_ = true;
        following_ = false;
    }
    wake_.notify_all();
    worker_.join();
}

void UtteranceFeeder::StopFollowing() {
    {
        std::lock_guard lock(mutex_);
        following_ = false;
    }
    wake_.notify_all();
}

size_t UtteranceFeeder::FedWhileFollowing() {
    std::lock_guard lock(mutex_);
    return followed_;
}

std::optional<Recognition> UtteranceFeeder::Finish(std::span<const int16_t> recording, std::string* error) {
    std::unique_lock lock(mutex_);
    following_ = false;
    finishing_ = recording;
    wake_.notify_all();
    done_.wait(lock, [this] { return finished_; });
    if (!result_) *error = start_error_;
    return std::move(result_);
}

void UtteranceFeeder::Run() {
    std::string error;
    std::unique_ptr<Utterance> utterance = start_(&error);
    std::vector<int16_t> piece;
    std::unique_lock lock(mutex_);
    if (!utterance) {
        // Nothing to feed; Finish reports why.
        start_error_ = error;
        following_ = false;
        wake_.wait(lock, [this] { return dropping_ || finishing_.has_value(); });
        finished_ = true;
        done_.notify_all();
        return;
    }
    for (;;) {
        if (dropping_) return;  // the utterance is dropped here, on the thread that fed it
        if (following_) {
            // Copied under the lock: once StopFollowing returns the buffer is never read again.
            const size_t published = buffer_->size();
            if (published > followed_) {
                piece.resize(published - followed_);
                buffer_->CopyRange(followed_, piece);
                followed_ = published;
                lock.unlock();
                utterance->Feed(piece);
                lock.lock();
                continue;
            }
            wake_.wait_for(lock, kFollowPeriod);
            continue;
        }
        if (finishing_) break;
        wake_.wait(lock, [this] { return dropping_ || finishing_.has_value() || following_; });
    }
    const std::span<const int16_t> recording = *finishing_;
    const size_t fed = followed_;
    lock.unlock();
    if (recording.size() > fed) utterance->Feed(recording.subspan(fed));
    Recognition heard = utterance->Finish();
    utterance.reset();
    lock.lock();
    result_ = std::move(heard);
    finished_ = true;
    done_.notify_all();
}

}  // namespace speech
