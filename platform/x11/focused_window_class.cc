#include "platform/x11/focused_window_class.h"

#include "platform/x11/x_error_trap.h"

#include <X11/Xutil.h>
#include <glog/logging.h>

namespace parlomo::x11 {
namespace {

// Deeper nestings than this are not toolkit windows but a loop in a broken tree.
constexpr int kMaxDepth = 64;

}  // namespace

WindowClass ReadFocusedWindowClass(Display* display) {
    WindowClass found;
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    if (focus == None || focus == PointerRoot) return found;

    XErrorTrap trap(display);
    Window window = focus;
    for (int depth = 0; depth < kMaxDepth && window != None; ++depth) {
        XClassHint hint{};
        const Status got = XGetClassHint(display, window, &hint);
        if (trap.SyncAndCheck()) {
            LOG(WARNING) << "focused window class: window 0x" << std::hex << window << std::dec
                         << " went away while it was read (" << trap.error_text() << ")";
            if (got) {
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            return {};
        }
        if (got) {
            if (hint.res_name) found.instance = hint.res_name;
            if (hint.res_class) found.name = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
            return found;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status listed = XQueryTree(display, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!listed || trap.SyncAndCheck()) {
            LOG(WARNING) << "focused window class: the parent of window 0x" << std::hex << window << std::dec
                         << " could not be read";
            return {};
        }
        if (parent == root) break;
        window = parent;
    }
    return found;
}

}  // namespace parlomo::x11
