#include "outside/speech_service/sink_gate.h"

#include <thread>

namespace speech {

// The handshake is the classic store-then-load on both sides, so every access that takes
// part in it is sequentially consistent: either Deliver's load of the sink comes after
// Detach's store of null, or Detach's load of the counter sees that Deliver is under way.

void SinkGate::Attach(RecordingBuffer* sink) noexcept { sink_.store(sink, std::memory_order_seq_cst); }

void SinkGate::Detach() noexcept {
    sink_.store(nullptr, std::memory_order_seq_cst);
    const uint64_t seen = deliveries_.load(std::memory_order_seq_cst);
    if (seen % 2 == 0) return;
    // A delivery is copying one block; the next one will see no sink.
    while (deliveries_.load(std::memory_order_seq_cst) == seen) std::this_thread::yield();
}

bool SinkGate::Deliver(std::span<const int16_t> samples) noexcept {
    deliveries_.fetch_add(1, std::memory_order_seq_cst);
    RecordingBuffer* sink = sink_.load(std::memory_order_seq_cst);
    bool room = true;
    if (sink != nullptr) {
        room = sink->Append(samples);
        // Inside the delivery, so that a Detach that waited for it sees the report.
        if (!room) filled_.store(true, std::memory_order_release);
    } else {
        dropped_.fetch_add(samples.size(), std::memory_order_relaxed);
    }
    // Release: what the block wrote into the sink is visible to the Detach that sees this.
    deliveries_.fetch_add(1, std::memory_order_seq_cst);
    return room;
}

}  // namespace speech
