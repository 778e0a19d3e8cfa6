#include "platform/atspi/focused_window_process.h"

#include "platform/x11/focused_window_search.h"

#include <X11/Xatom.h>

namespace parlomo::atspi {
namespace {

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
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    std::optional<int> pid;
    const bool stated = x11::SearchUpFromFocus(display, "focused window's process", [&](Window window) {
        pid = StatedProcess(display, window, pid_atom);
        return pid.has_value();
    });
    return stated ? pid : std::nullopt;
}

}  // namespace parlomo::atspi
