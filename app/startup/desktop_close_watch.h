#pragma once
// Notices when the desktop asks a window to close (the window manager's close button,
// Alt+F4, the taskbar's close item). The window layer answers that request by hiding the
// window without telling it; a window that must not simply vanish (the first-run dialog,
// the program's only way forward at that point) learns of it here.
//
// UI thread only. A window that is not drawn (no Qt application) gets no such requests,
// and the watch does nothing.
#include <functional>
#include <memory>

namespace ui {
class WindowImplBase;
}

namespace parlomo {

class DesktopCloseWatch {
public:
    // Calls `on_close_request` on the UI thread each time the desktop asks `window` to
    // close, before the window hides. `window` must outlive the watch.
    DesktopCloseWatch(ui::WindowImplBase& window, std::function<void()> on_close_request);
    ~DesktopCloseWatch();
    DesktopCloseWatch(const DesktopCloseWatch&) = delete;
    DesktopCloseWatch& operator=(const DesktopCloseWatch&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

}  // namespace parlomo
