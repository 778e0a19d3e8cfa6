/*
 * Plays a sample vector into a recording buffer as a capture source. In all-at-once mode Begin
 * appends everything itself. Otherwise a feeder thread appends one 10 ms block per tick, until the
 * samples run out, Append refuses, or End sets ending_ and joins the thread. Begin calls End
 * first, so at most one feeder runs.
 */
#include "outside/speech_service/wav_capture.h"

#include <algorithm>
#include <chrono>

#include <glog/logging.h>

#include "outside/speech_recognizer/resample.h"

namespace speech {
namespace {

// Like a sound card delivering 10 ms blocks.
constexpr size_t kBlockSamples = kRecognitionRate / 100;
constexpr std::chrono::milliseconds kBlockTime{10};

}  // namespace

WavCapture::WavCapture(std::filesystem::path path, std::vector<int16_t> samples, bool all_at_once)
    : path_(std::move(path)), samples_(std::move(samples)), all_at_once_(all_at_once) {}

WavCapture::~WavCapture() { End(); }

bool WavCapture::Begin(RecordingBuffer* sink, std::string*) {
    End();
    sink->Reset(kRecognitionRate);
    if (all_at_once_) {
        sink->Append(samples_);
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        // End left ending_ true, so it is cleared under the lock before the new feeder starts.
        ending_ = false;
    }
    feeder_ = std::thread(&WavCapture::Feed, this, sink);
    return true;
}

void WavCapture::Feed(RecordingBuffer* sink) {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (size_t at = 0; at < samples_.size(); at += kBlockSamples) {
        // Deadlines are added to the start time rather than to each wake, so the pace does not
        // drift over a long file.
        next += kBlockTime;
        // The predicate makes the wait return true as soon as ending_ is set, even partway through
        // a block's wait.
        if (wake_.wait_until(lock, next, [this] { return ending_; })) return;
        // The last block may be short, e.g. 250 samples leave 90 after two 80-sample blocks at 8
        // kHz.
        size_t count = std::min(kBlockSamples, samples_.size() - at);
        if (!sink->Append({samples_.data() + at, count})) return;
    }
    VLOG(1) << "WAVE file " << path_ << ": played to its end";
}

void WavCapture::End() {
    // With no feeder (all-at-once mode, or never begun) there is nothing to stop.
    if (!feeder_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    feeder_.join();
}

std::string WavCapture::Describe() const {
    return "WAVE file " + path_.string() + (all_at_once_ ? " (all at once)" : " (real-time pace)");
}

}  // namespace speech
