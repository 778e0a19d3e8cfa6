/*
 * Carries lent buffers from the caller, through the capture side, to the listener. Queue pushes a
 * buffer onto queued_ring_; Write pops buffers from it one at a time, fills them, and GiveBack
 * pushes each full one onto returned_ring_ and posts the semaphore. Deliver wakes on each post,
 * empties returned_ring_ into the listener, and ends at the null entry that Finish pushes. queued_
 * counts buffers from Queue until GiveBack, while on_their_way_ counts them until delivery, which
 * is what bounds both rings.
 */
#include "platform/wave_in_buffer_queue.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/wave_in_buffer_flags.h"

namespace parlomo {

WaveInBufferQueue::WaveInBufferQueue(WaveInListener* listener) : listener_(listener) {
    // The 0 for pshared keeps the semaphore to this process's threads, and the initial count of 0
    // makes Deliver sleep until the first GiveBack or Finish.
    sem_init(&wake_, 0, 0);
}

WaveInBufferQueue::~WaveInBufferQueue() {
    // Joins before destroying the semaphore, so the delivery thread is no longer waiting on it.
    WaitDelivered();
    sem_destroy(&wake_);
}

bool WaveInBufferQueue::BeginDelivery() noexcept {
    try {
        delivery_ = std::thread(&WaveInBufferQueue::Deliver, this);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool WaveInBufferQueue::Queue(WaveBuffer* buffer) noexcept {
    // Counts buffers given back but not yet told as well: with 64 buffers waiting for the
    // listener, a 65th Queue fails even though queued_ is 0, so returned_ring_ cannot overflow.
    if (on_their_way_.load(std::memory_order_acquire) >= kMaxBuffers) return false;
    buffer->bytes_recorded = 0;
    ChangeWaveBufferFlags(buffer, kWaveBufferInQueue, kWaveBufferDone);
    // Both counters rise before the push, so a Write that pops and gives the buffer back at once
    // can never take queued_ below zero.
    on_their_way_.fetch_add(1, std::memory_order_acq_rel);
    queued_.fetch_add(1, std::memory_order_acq_rel);
    // Cannot fail: every value in the ring is on its way, and fewer than kMaxBuffers were.
    queued_ring_.Push(buffer);
    return true;
}

void WaveInBufferQueue::Write(const char* bytes, std::size_t count) noexcept {
    while (count > 0) {
        if (filling_ == nullptr) {
            // No queued buffer is left, so the remaining bytes are dropped.
            if (!queued_ring_.Pop(&filling_)) return;
            filled_ = 0;
        }
        // For example, with length 3200, filled_ 1000 and count 5000, this takes 2200, gives the
        // buffer back, and puts the other 2800 into the next buffer.
        std::size_t room = filling_->length - filled_;
        std::size_t take = count < room ? count : room;
        std::memcpy(filling_->data + filled_, bytes, take);
        filled_ += static_cast<std::uint32_t>(take);
        bytes += take;
        count -= take;
        if (filled_ == filling_->length) {
            GiveBack(filling_, filled_);
            filling_ = nullptr;
        }
    }
}

void WaveInBufferQueue::ReturnFilling() noexcept {
    // An empty buffer stays where it is and is the first filled after a resume.
    if (filling_ == nullptr || filled_ == 0) return;
    GiveBack(filling_, filled_);
    filling_ = nullptr;
}

void WaveInBufferQueue::ReturnAll() noexcept {
    if (filling_ != nullptr) {
        GiveBack(filling_, filled_);
        filling_ = nullptr;
    }
    WaveBuffer* buffer = nullptr;
    while (queued_ring_.Pop(&buffer)) GiveBack(buffer, 0);
}

void WaveInBufferQueue::Finish() noexcept {
    if (finished_) return;
    finished_ = true;
    // A null pointer is the close mark; it can only come after everything already given back.
    returned_ring_.Push(nullptr);  // the ring keeps a slot beyond kMaxBuffers for this
    sem_post(&wake_);
}

void WaveInBufferQueue::GiveBack(WaveBuffer* buffer, std::uint32_t bytes) noexcept {
    buffer->bytes_recorded = bytes;
    ChangeWaveBufferFlags(buffer, kWaveBufferDone, kWaveBufferInQueue);
    queued_.fetch_sub(1, std::memory_order_acq_rel);
    returned_ring_.Push(buffer);
    sem_post(&wake_);
}

void WaveInBufferQueue::Deliver() noexcept {
    listener_->OnWaveIn(WaveInMessage::kOpen, nullptr);
    for (;;) {
        // A wait cut short by a signal is retried. Since each wake empties the whole ring, later
        // waits may find nothing.
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        WaveBuffer* buffer = nullptr;
        while (returned_ring_.Pop(&buffer)) {
            if (buffer == nullptr) {
                listener_->OnWaveIn(WaveInMessage::kClose, nullptr);
                return;
            }
            // Counted off before the listener sees it, so that it can queue it again.
            on_their_way_.fetch_sub(1, std::memory_order_acq_rel);
            listener_->OnWaveIn(WaveInMessage::kData, buffer);
        }
    }
}

void WaveInBufferQueue::WaitDelivered() noexcept {
    // Not joinable when BeginDelivery was never called or failed.
    if (delivery_.joinable()) delivery_.join();
}

}  // namespace parlomo
