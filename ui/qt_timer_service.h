#pragma once
// Timers on the Qt event loop of the thread that made the service (the UI thread). Needs a
// QCoreApplication (no display). Used from that thread only.
#include <map>
#include <memory>

#include "ui/timer_service.h"

class QTimer;

namespace ui {

class QtTimerService : public TimerService {
public:
    QtTimerService();
    ~QtTimerService() override;

    void Start(std::uint32_t id, std::uint32_t interval_ms, std::function<void()> callback) override;
    void Stop(std::uint32_t id) override;
    bool IsActive(std::uint32_t id) const override;

private:
    struct Entry {
        std::unique_ptr<QTimer> timer;
        std::function<void()> callback;
    };
    // Entries live until the service dies (a timer stopped from its own callback must
    // not be destroyed under Qt's feet); ids are few.
    std::map<std::uint32_t, Entry> timers_;
};

}  // namespace ui
