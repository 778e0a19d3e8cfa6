#pragma once
// A capture source that keeps its device stream open and running for a while after each
// recording, so that the next press records from its first moment instead of waiting for the
// device to open and start. While no recording runs the stream's samples are dropped as they
// arrive (see SinkGate); once the stream has been unused for `keep_open` it is closed, so that
// on sound cards without sharing another program can have the microphone.
//
// Threads: Begin, End and the destructor may come from any thread; calls are serialised
// here. A thread of its own closes the stream when the time runs out.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "outside/speech_service/capture_source.h"
#include "outside/speech_service/capture_stream.h"
#include "outside/speech_service/sink_gate.h"

namespace speech {

class WarmCapture : public CaptureSource {
public:
    // `keep_open` zero closes the stream at every End, as a plain capture source would.
    WarmCapture(std::unique_ptr<CaptureStream> stream, std::chrono::milliseconds keep_open);
    // Closes the stream at once, however long it had left.
    ~WarmCapture() override;
    WarmCapture(const WarmCapture&) = delete;
    WarmCapture& operator=(const WarmCapture&) = delete;

    // Attaches `sink` to the running stream, opening it first when it is closed (or stopped
    // by itself).
    bool Begin(RecordingBuffer* sink, std::string* error) override;
    // Detaches the sink; the stream closes `keep_open` later unless a Begin comes first.
    void End() override;
    std::string Describe() const override;

    // How often the stream was opened, and whether it is open now: for the log, tests and
    // the bench (a Begin that finds it open does not open it again).
    int streams_opened() const;
    bool stream_open() const;
    // Samples the stream delivered while no recording ran, all dropped.
    uint64_t dropped_samples() const { return gate_.dropped_samples(); }

private:
    using Clock = std::chrono::steady_clock;

    void CloseStream(const char* why);  // with mutex_ held
    void CloseWhenUnused();             // the closing thread

    const std::unique_ptr<CaptureStream> stream_;
    const std::chrono::milliseconds keep_open_;
    SinkGate gate_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool recording_ = false;
    bool quitting_ = false;
    int rate_ = 0;
    int opened_ = 0;
    std::optional<Clock::time_point> close_at_;  // set while open and unused
    std::thread closer_;
};

}  // namespace speech
