#include "platform/x11/x_error_trap.h"

#include <atomic>
#include <mutex>

namespace parlomo::x11 {
namespace {

// Xlib keeps one error handler for the whole process; these follow it. The mutex is held
// from construction to destruction of a trap so that two traps never swap the handler
// under each other.
std::mutex trap_mutex;
std::atomic<XErrorTrap*> active_trap{nullptr};

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    trap_mutex.lock();
    active_trap = this;
    previous_ = XSetErrorHandler(&XErrorTrap::Handler);
}

XErrorTrap::~XErrorTrap() {
    // Errors still in flight for our requests must land here, not in the default handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
    active_trap = nullptr;
    trap_mutex.unlock();
}

bool XErrorTrap::SyncAndCheck() {
    XSync(display_, False);
    return error_code_ != 0;
}

void XErrorTrap::Clear() {
    error_code_ = 0;
    error_text_.clear();
}

int XErrorTrap::Handler(Display* display, XErrorEvent* event) {
    XErrorTrap* trap = active_trap.load();
    if (!trap || display != trap->display_) {
        if (trap && trap->previous_) return trap->previous_(display, event);
        return 0;
    }
    if (trap->error_code_ == 0) {
        trap->error_code_ = event->error_code;
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        trap->error_text_ = text;
    }
    return 0;
}

}  // namespace parlomo::x11
