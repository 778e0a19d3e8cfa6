#pragma once
// The sound-card recorder of the msc dictation: 16 kHz, 16-bit mono PCM into a ring of four
// 200 ms buffers, each filled buffer handed to the data callback on a message thread of the
// recorder's own. It knows nothing of recognition.
//
//   Recorder* rec = nullptr;
//   recorder_create(&rec, &wave_in_system, on_data, user);
//   recorder_open(rec, kWaveMapper, nullptr);
//   recorder_start(rec);  ...  recorder_stop(rec);  recorder_wait_stopped(rec, limit);
//   recorder_close(rec);  recorder_destroy(rec);
//
// Every function returns 0 on success and a negative value on failure; -n carries the
// device's error n (WaveInResult). None of them throws or logs: the caller logs.
//
// Threads: create, open, start, stop, close and destroy run on the caller's thread (one at a
// time); start, stop and is_stopped may also be called from inside the data callback. The
// data callback runs on the message thread only, one buffer at a time, in the order the
// device gave them back; a buffer is queued again only after the callback returned.
#include <chrono>
#include <cstdint>

#include "platform/wave_in.h"

namespace parlomo {

struct Recorder;

// Called with the recorded bytes of one buffer (valid only during the call), their count and
// the user pointer given to recorder_create.
using RecorderDataCallback = void (*)(const char* data, std::uint32_t length, void* user);

// States of a recorder, as recorder_state reports them.
enum RecorderState : int {
    kRecorderClosed = 0,
    kRecorderReady = 1,     // open, not recording
    kRecorderStopping = 2,  // between a stop's start and the device's reset
    kRecorderRecording = 3,
};

inline constexpr int kRecorderBufferCount = 4;
// 200 ms of 16 kHz 16-bit mono.
inline constexpr std::uint32_t kRecorderDefaultBufferBytes = 6400;

// The number of input devices of `system`; 0 for null.
int recorder_device_count(WaveInSystem* system);

// A new closed recorder in *out (which must not be null: -3). `system` must outlive it.
// -2 when out of memory.
int recorder_create(Recorder** out, WaveInSystem* system, RecorderDataCallback callback, void* user);

// Frees a recorder, closing it first when it is still open. Null is ignored.
void recorder_destroy(Recorder* recorder);

// Opens `device_id` (kWaveMapper for the default) for `format` (null: 16 kHz 16-bit mono),
// with four buffers of 200 ms of that format. -3 for a null recorder; 0 without doing
// anything when already open; -1 when the message thread cannot be started; the device's
// error as -n.
int recorder_open(Recorder* recorder, int device_id, const WaveFormat* format);

// Queues every buffer that is not still queued and starts the device. -3 for a null
// recorder, -4 when closed, 0 at once when already recording; the device's error as -n
// (the device is reset then).
int recorder_start(Recorder* recorder);

// Stops recording and has the device give back every buffer. -3 for a null recorder; 0 at
// once when not recording; the device's reset error as -n. A device that has ended (its
// source ran out or it went away) has given its buffers back already and counts as stopped.
int recorder_stop(Recorder* recorder);

// 1 when not recording and every buffer is back with the recorder, its data callback done
// (also for a null or closed recorder, which has none out); else 0.
int recorder_is_stopped(Recorder* recorder);

// Waits until recorder_is_stopped turns 1, at most `limit`; returns its last value. Not to
// be called from the data callback (the buffers come back on that thread).
int recorder_wait_stopped(Recorder* recorder, std::chrono::milliseconds limit);

// Stops when recording, closes the device, ends the message thread and frees the buffers;
// the state is closed afterwards whatever happened. Nothing for a null or closed recorder;
// the device's close error as -n (an ended device closes without one). Not to be called
// from the data callback.
int recorder_close(Recorder* recorder);

// The state, for tests and logs; kRecorderClosed for null.
int recorder_state(Recorder* recorder);

}  // namespace parlomo
