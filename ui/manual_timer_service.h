#pragma once
// A timer service driven by hand: time stands still until Advance() moves it, and the due
// timers fire then, in order of their due time, on the calling thread. Start and Stop may
// be called from any thread (and from callbacks); callbacks run without the lock held.
#include <cstdint>
#include <map>
#include <mutex>

#include "ui/timer_service.h"

namespace ui {

class ManualTimerService : public TimerService {
public:
    void Start(std::uint32_t id, std::uint32_t interval_ms, std::function<void()> callback) override;
    void Stop(std::uint32_t id) override;
    bool IsActive(std::uint32_t id) const override;

    // Moves the clock forward by `ms`, firing every timer that comes due on the way
    // (a periodic timer as often as its period fits). Returns the number of firings.
    int Advance(std::uint64_t ms);
    std::uint64_t Now() const;

private:
    struct Timer {
        std::uint32_t interval = 0;
        std::uint64_t due = 0;
        std::function<void()> callback;
    };
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Timer> timers_;
    std::uint64_t now_ = 0;
};

}  // namespace ui
