#include "ui/manual_timer_service.h"

#include <algorithm>

namespace ui {

void ManualTimerService::Start(std::uint32_t id, std::uint32_t interval_ms, std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    const std::uint32_t interval = std::max(interval_ms, kMinimumTimerInterval);
    timers_[id] = Timer{interval, now_ + interval, std::move(callback)};
}

void ManualTimerService::Stop(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

bool ManualTimerService::IsActive(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    return timers_.count(id) != 0;
}

std::uint64_t ManualTimerService::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

int ManualTimerService::Advance(std::uint64_t ms) {
    int fired = 0;
    std::unique_lock lock(mutex_);
    const std::uint64_t target = now_ + ms;
    for (;;) {
        // The earliest due timer; ties go to the lower id, as a map walk gives them.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        }
        if (next == timers_.end()) break;
        now_ = next->second.due;
        next->second.due += next->second.interval;
        std::function<void()> callback = next->second.callback;
        lock.unlock();
        // The callback may stop or restart this or any other timer.
        if (callback) callback();
        ++fired;
        lock.lock();
    }
    now_ = target;
    return fired;
}

}  // namespace ui
