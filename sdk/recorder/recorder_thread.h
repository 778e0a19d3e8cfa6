#pragma once
// The record thread: wakes on the engine's event (at the latest every 10 ms), takes what the
// queue holds (recorded blocks, the device's opening and closing, stop and cancel tasks) in
// order, and runs a confirm when one was asked for. Every callback of a recording runs here.
// The confirm and quit flags are set by callers on any thread and cleared here, hence
// atomic.
#include <atomic>
#include <thread>

#include "sdk/common/vu_event.h"

namespace kwo {

class _tarvo_recorder_thread;

// What the record thread does on each pass; the engine provides it.
class RecordThreadWork {
public:
    virtual ~RecordThreadWork() = default;
    // Takes every queued entry in order.
    virtual void DrainBlocks() = 0;
    // Runs the confirm when its flag is set, clearing it.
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
    // Forgets a confirm not yet run.
    void Reset();
    // Asks the worker to end after one more whole pass (so that what was queued before is
    // still handled and reported), and waits for it. Must not run on the worker itself.
    void Release();

    void RequestConfirm() { confirm_.store(true); }
    // Clears the flag and tells whether it was set.
    bool TakeConfirm() { return confirm_.exchange(false); }

    bool OnWorker() const { return std::this_thread::get_id() == worker_id_.load(); }

private:
    void RecordThread();

    RecordThreadWork& work_;
    std::atomic<bool> confirm_{false};
    std::atomic<bool> quit_{false};
    std::thread worker_;
    std::atomic<std::thread::id> worker_id_{};
    CVuEvent* wake_ = nullptr;
};

}  // namespace kwo
