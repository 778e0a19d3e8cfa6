#pragma once
// The flags word of a WaveBuffer belongs to the caller, who may read it from any thread
// (to see whether its buffers came back), so the device reads and changes it atomically;
// a change publishes bytes_recorded written before it.
#include <atomic>
#include <cstdint>

#include "platform/wave_in.h"

namespace parlomo {

inline std::uint32_t WaveBufferFlags(WaveBuffer* buffer) noexcept {
    return std::atomic_ref<std::uint32_t>(buffer->flags).load(std::memory_order_acquire);
}

inline void ChangeWaveBufferFlags(WaveBuffer* buffer, std::uint32_t set, std::uint32_t clear) noexcept {
    std::atomic_ref<std::uint32_t> flags(buffer->flags);
    std::uint32_t old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
    }
}

}  // namespace parlomo
