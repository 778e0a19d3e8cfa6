#pragma once
// A fixed ring that hands values from one thread to another without a lock, so that a
// capture callback can pass buffers on without allocating or waiting. One thread pushes
// and one pops at a time; a thread that takes over an end from another must be ordered
// after it (by a join, a lock, or the capture stream having been stopped).
#include <array>
#include <atomic>
#include <cstddef>

namespace parlomo {

template <typename T, std::size_t Capacity>
class WaveInRing {
public:
    // False when the ring already holds Capacity values.
    bool Push(T value) noexcept {
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        std::size_t next = Next(tail);
        if (next == head_.load(std::memory_order_acquire)) return false;
        slots_[tail] = value;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // False when the ring is empty.
    bool Pop(T* value) noexcept {
        std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        *value = slots_[head];
        head_.store(Next(head), std::memory_order_release);
        return true;
    }

private:
    // One slot stays empty so that a full ring and an empty one differ.
    static constexpr std::size_t kSlots = Capacity + 1;
    static std::size_t Next(std::size_t at) noexcept { return at + 1 == kSlots ? 0 : at + 1; }

    std::array<T, kSlots> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace parlomo
