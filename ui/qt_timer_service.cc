/*
 * Runs each id's callback on a reusable QTimer. Start creates the timer on first use and
 * afterwards only swaps the callback and restarts it. Stop halts the timer and drops the callback.
 * The timeout handler looks the id up again on every tick.
 */
#include "ui/qt_timer_service.h"

#include <algorithm>

#include <QTimer>

namespace ui {

QtTimerService::QtTimerService() = default;

QtTimerService::~QtTimerService() = default;

void QtTimerService::Start(std::uint32_t id, std::uint32_t interval_ms, std::function<void()> callback) {
    Entry& entry = timers_[id];
    entry.callback = std::move(callback);
    if (!entry.timer) {
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(entry.timer.get(), &QTimer::timeout, [this, id] {
            auto it = timers_.find(id);
            if (it == timers_.end() || !it->second.callback) return;
            // A copy: the callback may restart this timer with another callback.
            std::function<void()> callback = it->second.callback;
            callback();
        });
    }
    // Intervals below kMinimumTimerInterval are raised to it; restarting an active timer begins a
    // new full interval.
    entry.timer->start(static_cast<int>(std::max(interval_ms, kMinimumTimerInterval)));
}

void QtTimerService::Stop(std::uint32_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.timer->stop();
    it->second.callback = nullptr;
}

bool QtTimerService::IsActive(std::uint32_t id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second.timer->isActive();
}

}  // namespace ui
