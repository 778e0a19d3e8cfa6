#include "platform/atspi/focused_window_process.h"

#include "platform/x11/x_error_trap.h"

#include <X11/Xatom.h>
#include <glog/logging.h>

namespace parlomo::atspi {
namespace {

// Deeper nestings than this are not toolkit windows but a loop in a broken tree.
constexpr int kMaxDepth = 64;

// The process stated on `window`, nullopt when it states none.
std::optional<int> StatedProcess(Display* display, Window window, Atom pid_atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                          &count, &left, &data);
    std::optional<int> pid;
    // Format 32 comes back as longs, whatever the width of a long.
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 1 && data)
        pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

}  // namespace

std::optional<int> ReadFocusedWindowProcess(Display* display) {
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    if (focus == None || focus == PointerRoot) return std::nullopt;

    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    x11::XErrorTrap trap(display);
    Window window = focus;
    for (int depth = 0; depth < kMaxDepth && window != None; ++depth) {
        std::optional<int> pid = StatedProcess(display, window, pid_atom);
        if (trap.SyncAndCheck()) {
            LOG(WARNING) << "focused window's process: window 0x" << std::hex << window << std::dec
                         << " went away while it was read (" << trap.error_text() << ")";
            return std::nullopt;
        }
        if (pid) return pid;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status listed = XQueryTree(display, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!listed || trap.SyncAndCheck()) {
            LOG(WARNING) << "focused window's process: the parent of window 0x" << std::hex << window << std::dec
                         << " could not be read";
            return std::nullopt;
        }
        if (parent == root) break;
        window = parent;
    }
    return std::nullopt;
}

}  // namespace parlomo::atspi
