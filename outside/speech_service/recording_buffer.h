#pragma once
// The audio of one recording, filled by exactly one producer (an audio callback or a file
// feeder) and read once the producer has stopped. Storage is allocated up front so that
// the producer never allocates, locks or blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace speech {

class RecordingBuffer {
public:
    explicit RecordingBuffer(size_t capacity_samples);

    // Producer side, safe in a real-time callback: copies what fits and publishes it.
    // Returns false once the buffer is full (the rest of `samples` is dropped).
    bool Append(std::span<const int16_t> samples) noexcept;

    // Reader side, safe while the producer runs: copies published samples from `first` on
    // into `into` (which names how many). False when fewer are published.
    bool CopyRange(size_t first, std::span<int16_t> into) const noexcept;

    // Reader side, valid only while no producer runs.
    void Reset(int sample_rate) noexcept;
    std::vector<int16_t> Copy() const;
    int sample_rate() const noexcept { return sample_rate_; }
    size_t size() const noexcept { return size_.load(std::memory_order_acquire); }
    size_t capacity() const noexcept { return capacity_; }

private:
    std::unique_ptr<int16_t[]> storage_;
    size_t capacity_;
    std::atomic<size_t> size_{0};
    int sample_rate_ = 0;
};

}  // namespace speech
