/*
 * Reads the WM_CLASS of the focused window, or of its nearest ancestor that states one, through
 * the upward search with a callback that fills a local result.
 */
#include "platform/x11/focused_window_class.h"

#include "platform/x11/focused_window_search.h"

#include <X11/Xutil.h>

namespace parlomo::x11 {

WindowClass ReadFocusedWindowClass(Display* display) {
    WindowClass found;
    const bool stated = SearchUpFromFocus(display, "focused window class", [&](Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint)) return false;
        if (hint.res_name) found.instance = hint.res_name;
        if (hint.res_class) found.name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return true;
    });
    // A search that fails after a read may leave found filled; that is dropped here.
    return stated ? found : WindowClass{};
}

}  // namespace parlomo::x11
