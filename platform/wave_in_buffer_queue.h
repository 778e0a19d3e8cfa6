#pragma once
// The way of the lent buffers through a device: queued by the caller, filled in order by
// the capture side, handed to a delivery thread of the device's own that tells the
// listener. The capture side only copies bytes and moves pointers between fixed rings;
// it wakes the delivery thread through a semaphore, whose post neither blocks nor
// allocates.
//
// Threads: Write runs on the capture side. The control calls (Queue, ReturnFilling,
// ReturnAll, Finish) run one at a time under the owning device's lock; ReturnFilling,
// ReturnAll and Finish also need the capture side to be quiet, since they take over its
// end of the rings.
#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/wave_in.h"
#include "platform/wave_in_ring.h"

namespace parlomo {

class WaveInBufferQueue {
public:
    // Buffers that may be on their way at once (queued, or given back and not yet told).
    static constexpr std::size_t kMaxBuffers = 64;

    explicit WaveInBufferQueue(WaveInListener* listener);
    // Waits for the delivery thread; Finish must have been called if it was started.
    ~WaveInBufferQueue();
    WaveInBufferQueue(const WaveInBufferQueue&) = delete;
    WaveInBufferQueue& operator=(const WaveInBufferQueue&) = delete;

    // Starts the delivery thread, which tells the listener kOpen first. False when no
    // thread could be started.
    bool BeginDelivery() noexcept;

    // Queues a buffer behind the others and marks it in the queue; false (and nothing
    // changed) when kMaxBuffers are already on their way.
    bool Queue(WaveBuffer* buffer) noexcept;

    // Gives back the buffer being filled when it holds any bytes; the others stay queued.
    void ReturnFilling() noexcept;
    // Gives back every queued buffer: the one being filled with what it holds, the others
    // empty.
    void ReturnAll() noexcept;
    // Tells the listener kClose once everything given back so far has been told; the
    // delivery thread ends then. Only the first call counts.
    void Finish() noexcept;

    // Buffers queued and not yet given back.
    std::size_t queued() const noexcept { return queued_.load(std::memory_order_acquire); }

    // Capture side: copies into the queued buffers in order and hands on each one that is
    // full. Bytes that find no buffer are lost, as with a real device.
    void Write(const char* bytes, std::size_t count) noexcept;

    // Waits until the delivery thread has told kClose and ended (at once when it was never
    // started). Not from the delivery thread itself.
    void WaitDelivered() noexcept;

private:
    void GiveBack(WaveBuffer* buffer, std::uint32_t bytes) noexcept;
    void Deliver() noexcept;

    WaveInListener* listener_;
    WaveInRing<WaveBuffer*, kMaxBuffers> queued_ring_;
    // Given back and not yet told; a null entry is the close.
    WaveInRing<WaveBuffer*, kMaxBuffers + 1> returned_ring_;
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> on_their_way_{0};
    sem_t wake_;
    std::thread delivery_;
    bool finished_ = false;

    // The capture side's own: the buffer being filled and how much it holds.
    WaveBuffer* filling_ = nullptr;
    std::uint32_t filled_ = 0;
};

}  // namespace parlomo
