#pragma once
// The one recording of the service: begun by "start", ended by "stop" or "stop_quick".
// Commands arrive on different connection threads; the recorder serialises them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/speech_service/capture_source.h"
#include "outside/speech_service/recording_buffer.h"

namespace speech {

enum class StopOutcome {
    kNotRecording,   // no start came before (or the recording was already taken or dropped)
    kCaptureFailed,  // the start could not record, or its audio not be converted; `error` says why
    kRecorded,       // `samples` hold the recording, 16 kHz mono
};

struct TakenRecording {
    StopOutcome outcome = StopOutcome::kNotRecording;
    std::vector<int16_t> samples;
    std::string error;
};

class Recorder {
public:
    // Room for `max_seconds` at the highest capture rate expected (48 kHz); longer
    // recordings keep their beginning.
    Recorder(std::unique_ptr<CaptureSource> source, int max_seconds);

    // Begins a new recording, dropping one still running. False with the cause when
    // the source cannot deliver; a later Take then reports kCaptureFailed.
    bool Start(std::string* error);

    // Ends the recording and hands it over; the recorder is idle afterwards.
    TakenRecording Take();

    // Ends the recording and drops it. True when there was one.
    bool Discard();

    // Ends any recording, for shutdown.
    void Close();

    std::string DescribeSource() const { return source_->Describe(); }

    // The audio of the current recording as it comes in, for following it while recording
    // (RecordingBuffer::CopyRange); the next Start resets it.
    const RecordingBuffer& buffer() const { return buffer_; }

private:
    enum class State { kIdle, kRecording, kFailed };

    std::mutex mutex_;
    std::unique_ptr<CaptureSource> source_;
    RecordingBuffer buffer_;
    State state_ = State::kIdle;
    std::string start_error_;
};

}  // namespace speech
