/*
 * Implements an auto-reset event as a flag guarded by a mutex. Set raises the flag and wakes one
 * waiter, a successful Wait consumes it, and Reset lowers it without waking anyone.
 */
#include "sdk/common/vu_event.h"

#include <chrono>

void CVuEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    // The notify comes after the lock is released, so the woken waiter does not block on the
    // mutex.
    signalled_.notify_one();
}

void CVuEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool CVuEvent::Wait(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeout_ms < 0) {
        signalled_.wait(lock, [this] { return set_; });
    } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [this] { return set_; })) {
        return false;
    }
    set_ = false;
    return true;
}
