#pragma once
// Timers by id for one window. Two implementations: QtTimerService (real time, runs on the
// UI thread's Qt event loop; a QCoreApplication is enough, no display) and
// ManualTimerService (a clock that tests move forward).
#include <cstdint>
#include <functional>

namespace ui {

class TimerService {
public:
    virtual ~TimerService() = default;
    // (Re)starts timer `id`: `callback` runs every `interval_ms` until Stop(id). Starting
    // a running id replaces its callback and restarts its period from now. Intervals below
    // 10 ms count as 10 ms.
    virtual void Start(std::uint32_t id, std::uint32_t interval_ms, std::function<void()> callback) = 0;
    // Stops timer `id`; nothing for an id that is not running. Safe from inside a callback.
    virtual void Stop(std::uint32_t id) = 0;
    virtual bool IsActive(std::uint32_t id) const = 0;
};

inline constexpr std::uint32_t kMinimumTimerInterval = 10;

}  // namespace ui
