#pragma once
// An auto-reset event, initially unsignalled: Set wakes one waiter (or the next one to
// wait), and a successful wait clears the signal again.
#include <condition_variable>
#include <mutex>

class CVuEvent {
public:
    CVuEvent() = default;
    CVuEvent(const CVuEvent&) = delete;
    CVuEvent& operator=(const CVuEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to `timeout_ms` milliseconds (a negative value waits without limit).
    // True when the event was signalled; it is then unsignalled again.
    bool Wait(int timeout_ms);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};
