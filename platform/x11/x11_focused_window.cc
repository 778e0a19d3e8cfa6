#include "platform/x11/x11_focused_window.h"

#include "platform/x11/x_error_trap.h"

#include <glog/logging.h>

namespace parlomo {
namespace x11 {
namespace {

// Deeper nestings than this are not toolkit windows but a loop in a broken tree.
constexpr int kMaxDepth = 64;

}  // namespace

std::optional<std::uint64_t> X11FocusedWindow::Current() {
    if (!display_) {
        if (display_failed_) return std::nullopt;
        std::string error;
        display_ = OpenDisplay(&error);
        if (!display_) {
            display_failed_ = true;
            LOG(WARNING) << "the focused window cannot be told: " << error;
            return std::nullopt;
        }
    }
    Display* display = display_.get();
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    if (focus == None || focus == PointerRoot) return std::nullopt;

    XErrorTrap trap(display);
    Window window = focus;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status listed = XQueryTree(display, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!listed || trap.SyncAndCheck()) {
            LOG(WARNING) << "the focused window went away while it was read";
            return std::nullopt;
        }
        if (window == root) return std::nullopt;  // the focus is on the root itself
        if (parent == root || parent == None) return static_cast<std::uint64_t>(window);
        window = parent;
    }
    LOG(WARNING) << "the focused window is nested deeper than " << kMaxDepth << " windows";
    return std::nullopt;
}

}  // namespace x11

std::unique_ptr<FocusedWindow> CreateFocusedWindow() { return std::make_unique<x11::X11FocusedWindow>(); }

}  // namespace parlomo
