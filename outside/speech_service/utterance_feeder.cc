#include "outside/speech_service/utterance_feeder.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>

#include "outside/speech_recognizer/resample.h"

namespace speech {
namespace {

// How often the worker looks for new audio while following. The capture callback only
// publishes samples and never signals, so the worker polls; a stop wakes it at once.
constexpr std::chrono::milliseconds kFollowPeriod{20};

}  // namespace

UtteranceFeeder::UtteranceFeeder(const RecordingBuffer* buffer, RecognizerSource source)
    : buffer_(buffer), source_(std::move(source)), following_(buffer->sample_rate() == kRecognitionRate) {
    worker_ = std::thread([this] { Run(); });
}

UtteranceFeeder::~UtteranceFeeder() {
    Drop();
    worker_.join();
}

void UtteranceFeeder::Drop() {
    {
        std::lock_guard lock(mutex_);
        dropping_ = true;
        following_ = false;
    }
    wake_.notify_all();
}

bool UtteranceFeeder::WorkerEnded() {
    std::lock_guard lock(mutex_);
    return worker_ended_;
}

void UtteranceFeeder::StopFollowing() {
    {
        std::lock_guard lock(mutex_);
        if (following_) pieces_before_stop_ = texts_.pieces();
        following_ = false;
    }
    wake_.notify_all();
}

size_t UtteranceFeeder::FedWhileFollowing() {
    std::lock_guard lock(mutex_);
    return followed_.size();
}

size_t UtteranceFeeder::PiecesBeforeStop() {
    std::lock_guard lock(mutex_);
    return pieces_before_stop_;
}

std::optional<Recognition> UtteranceFeeder::Finish(std::span<const int16_t> recording, std::string* error) {
    std::unique_lock lock(mutex_);
    if (following_) pieces_before_stop_ = texts_.pieces();
    following_ = false;
    finishing_ = recording;
    wake_.notify_all();
    done_.wait(lock, [this] { return finished_; });
    if (!result_) *error = source_error_;
    return std::move(result_);
}

void UtteranceFeeder::RecognizeCutPieces(std::unique_lock<std::mutex>& lock, Recognizer* recognizer,
                                         std::span<const int16_t> audio, const std::vector<size_t>& cuts) {
    for (size_t cut : cuts) {
        if (dropping_) return;
        const std::span<const int16_t> piece = audio.subspan(piece_start_, cut - piece_start_);
        lock.unlock();
        Recognition heard = recognizer->Recognize(piece);
        lock.lock();
        VLOG(1) << "heard a piece of " << static_cast<double>(piece.size()) / kRecognitionRate << " s "
                << (following_ ? "while recording" : "after the stop");
        texts_.Add(heard);
        piece_start_ = cut;
    }
}

void UtteranceFeeder::Run() {
    Work();
    std::lock_guard lock(mutex_);
    worker_ended_ = true;
}

void UtteranceFeeder::Work() {
    std::string error;
    std::shared_ptr<Recognizer> recognizer = source_(&error);
    std::unique_lock lock(mutex_);
    if (!recognizer) {
        // Nothing to hear with; Finish reports why.
        source_error_ = error;
        following_ = false;
        wake_.wait(lock, [this] { return dropping_ || finishing_.has_value(); });
        finished_ = true;
        done_.notify_all();
        return;
    }
    for (;;) {
        if (dropping_) return;
        if (following_) {
            // Copied under the lock: once StopFollowing returns the buffer is never read again.
            const size_t published = buffer_->size();
            const size_t from = followed_.size();
            if (published > from) {
                followed_.resize(published);
                if (!buffer_->CopyRange(from, std::span<int16_t>(followed_).subspan(from))) {
                    // The buffer never shrinks while followed; should it, stop following
                    // and hear the recording the stop hands over instead.
                    LOG(ERROR) << "recording buffer shrank while followed (" << published << " samples published)";
                    followed_.resize(from);
                    following_ = false;
                    continue;
                }
                const std::vector<size_t> cuts = cutter_.Feed(std::span<const int16_t>(followed_).subspan(from));
                RecognizeCutPieces(lock, recognizer.get(), followed_, cuts);
                continue;
            }
            wake_.wait_for(lock, kFollowPeriod);
            continue;
        }
        if (finishing_) break;
        wake_.wait(lock, [this] { return dropping_ || finishing_.has_value(); });
    }
    const std::span<const int16_t> recording = *finishing_;
    if (recording.size() < followed_.size() || !std::equal(followed_.begin(), followed_.end(), recording.begin())) {
        // The stop's recording is not the one followed (a converted rate, a buffer reset
        // under us): hear all of it afresh rather than join pieces of two recordings.
        if (!followed_.empty()) LOG(WARNING) << "the stopped recording does not begin with the audio followed; hearing it afresh";
        cutter_ = PauseCutter();
        texts_ = PieceTexts();
        piece_start_ = 0;
    }
    const std::vector<size_t> cuts = cutter_.Feed(recording.subspan(cutter_.fed()));
    RecognizeCutPieces(lock, recognizer.get(), recording, cuts);
    if (!dropping_ && piece_start_ < recording.size()) {
        const std::span<const int16_t> last = recording.subspan(piece_start_);
        lock.unlock();
        Recognition heard = recognizer->Recognize(last);
        lock.lock();
        texts_.Add(heard);
    }
    result_ = texts_.Result();
    finished_ = true;
    done_.notify_all();
}

}  // namespace speech
