#pragma once
// Between a capture stream that keeps running and the recording that wants its audio. The
// stream's thread hands every block to Deliver; the recorder's side attaches a sink when a
// recording begins and detaches it when it ends. While no sink is attached the block is
// dropped on the spot: audio that no press asked for is never kept.
//
// Threads: one stream thread calls Deliver at a time (a stream that is reopened may use a new
// one); Attach and Detach come from one other thread at a time, which the caller serialises.
#include <atomic>
#include <cstdint>
#include <span>

#include "outside/speech_service/recording_buffer.h"

namespace speech {

class SinkGate {
public:
    // Recorder side. `sink` must have been reset and must stay valid until Detach returns.
    void Attach(RecordingBuffer* sink) noexcept;

    // Recorder side. When it returns no Deliver writes to the sink any more. It waits only
    // for a Deliver already under way, which copies one block and returns.
    void Detach() noexcept;

    // Stream side, safe in a real-time callback: no lock, allocation or system call.
    // Returns false when the attached sink is full (the rest of the block is dropped).
    bool Deliver(std::span<const int16_t> samples) noexcept;

    // Recorder side, after Detach: whether a sink filled up since the last call, which tells
    // the stream stopped itself (or is stopping) on being told so. Clears the report.
    bool TakeFilled() noexcept { return filled_.exchange(false, std::memory_order_acq_rel); }

    // Samples dropped because no recording ran, since this gate was made: for the log and
    // for checking that a stream kept running while idle.
    uint64_t dropped_samples() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    std::atomic<RecordingBuffer*> sink_{nullptr};
    // Odd while a Deliver is under way. The stream thread alone writes it, so Detach can
    // tell the delivery it must wait for from any later one (which sees no sink).
    std::atomic<uint64_t> deliveries_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> filled_{false};
};

}  // namespace speech
