#pragma once
// A recognizer double for the piece-by-piece recognition: it keeps every piece it is asked
// to hear and answers with a text naming the piece, so that tests see exactly which audio
// was recognized, in which order, and how the texts were joined.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "outside/speech_recognizer/recognizer.h"

namespace speech::testing {

class PieceListener : public Recognizer {
public:
    Recognition Recognize(std::span<const int16_t> samples) override {
        Recognition heard;
        std::lock_guard lock(mutex_);
        heard_.emplace_back(samples.begin(), samples.end());
        count_ = heard_.size();
        if (samples.size() == failing_size_) {
            heard.error = "piece of " + std::to_string(samples.size()) + " refused";
            return heard;
        }
        heard.status = Recognition::Status::kText;
        heard.text = "piece" + std::to_string(samples.size());
        return heard;
    }
    std::string Describe() const override { return "piece listener"; }

    std::vector<std::vector<int16_t>> Heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    size_t count() const { return count_.load(); }
    // Pieces of exactly this many samples fail.
    void FailPiecesOf(size_t samples) {
        std::lock_guard lock(mutex_);
        failing_size_ = samples;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<int16_t>> heard_;
    std::atomic<size_t> count_{0};
    size_t failing_size_ = 0;
};

}  // namespace speech::testing
