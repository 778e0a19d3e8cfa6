#pragma once
// The record thread: wakes on the engine's event (at the latest every 10 ms), hands the
// recorded blocks on and runs the tasks the exported functions ask for. The task flags are
// set by callers on any thread and cleared here, hence atomic.
#include <atomic>
#include <thread>

#include "sdk/common/vu_event.h"

namespace kwo {

class _tarvo_recorder_thread;

// What the record thread does on each pass; the engine provides it.
class RecordThreadWork {
public:
    virtual ~RecordThreadWork() = default;
    // The device reported its close (or was never opened).
    virtual bool DeviceClosed() = 0;
    // Takes every queued block to recognition and to the voice data callback.
    virtual void DrainBlocks() = 0;
    // Runs the tasks whose flags are set, clearing each one it runs.
    virtual void RunTasks(_tarvo_recorder_thread& thread) = 0;
};

class _tarvo_recorder_thread {
public:
    // How long the thread waits for its event before it looks at the queue and flags anyway.
    static constexpr int kWakeMilliseconds = 10;

    explicit _tarvo_recorder_thread(RecordThreadWork& work) : work_(work) {}
    ~_tarvo_recorder_thread() { Release(); }
    _tarvo_recorder_thread(const _tarvo_recorder_thread&) = delete;
    _tarvo_recorder_thread& operator=(const _tarvo_recorder_thread&) = delete;

    // Starts the worker; false when it could not be started.
    bool Init(CVuEvent* wake);
    void Reset();
    // Asks the worker to end once the device is closed, and waits for it. Must not run on the
    // worker itself.
    void Release();

    void RequestConfirm() { confirm_.store(true); }
    void RequestStopAndRecog() { stop_and_recog_.store(true); }
    void RequestCancel() { cancel_.store(true); }
    // Each clears its flag and tells whether it was set.
    bool TakeConfirm() { return confirm_.exchange(false); }
    bool TakeStopAndRecog() { return stop_and_recog_.exchange(false); }
    bool TakeCancel() { return cancel_.exchange(false); }

    bool OnWorker() const { return std::this_thread::get_id() == worker_id_.load(); }

private:
    void RecordThread();

    RecordThreadWork& work_;
    std::atomic<bool> confirm_{false};
    std::atomic<bool> stop_and_recog_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> quit_{false};
    std::thread worker_;
    std::atomic<std::thread::id> worker_id_{};
    CVuEvent* wake_ = nullptr;
};

}  // namespace kwo
