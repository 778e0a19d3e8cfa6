/*
 * Stores one recording in a fixed array sized at construction; a single producer appends and
 * publishes the new length with a release store, and readers use only samples below the length
 * they load.
 */
#include "outside/speech_service/recording_buffer.h"

#include <algorithm>
#include <cstring>

namespace speech {

RecordingBuffer::RecordingBuffer(size_t capacity_samples)
    : storage_(new int16_t[capacity_samples]), capacity_(capacity_samples) {}

bool RecordingBuffer::Append(std::span<const int16_t> samples) noexcept {
    size_t used = size_.load(std::memory_order_relaxed);
    // Only the producer writes size_, so a relaxed read of its own last value suffices; with
    // capacity 1000, 990 used and 20 offered, 10 are copied and false is returned.
    size_t count = std::min(samples.size(), capacity_ - used);
    if (count > 0) std::memcpy(storage_.get() + used, samples.data(), count * sizeof(int16_t));
    size_.store(used + count, std::memory_order_release);
    return count == samples.size();
}

void RecordingBuffer::Reset(int sample_rate) noexcept {
    size_.store(0, std::memory_order_release);
    sample_rate_ = sample_rate;
}

bool RecordingBuffer::CopyRange(size_t first, std::span<int16_t> into) const noexcept {
    // Samples below the published size are never written again until Reset.
    const size_t published = size();
    // Testing first > published before the subtraction keeps it from wrapping.
    if (first > published || into.size() > published - first) return false;
    if (!into.empty()) std::memcpy(into.data(), storage_.get() + first, into.size() * sizeof(int16_t));
    return true;
}

std::vector<int16_t> RecordingBuffer::Copy() const {
    size_t count = size();
    return std::vector<int16_t>(storage_.get(), storage_.get() + count);
}

}  // namespace speech
