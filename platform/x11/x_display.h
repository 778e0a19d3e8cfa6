#pragma once
// An owned Xlib connection: closed with the object. Each X11 service keeps its own
// connection so that none of them depends on the toolkit's or on another service's.
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace parlomo::x11 {

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display) XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Connects to the display named by $DISPLAY. On failure returns null and sets `error`
// to a text naming the display that could not be reached.
DisplayPtr OpenDisplay(std::string* error);

// Frees what Xlib returned from XGetModifierMapping.
struct ModifierMapFreer {
    void operator()(XModifierKeymap* map) const {
        if (map) XFreeModifiermap(map);
    }
};
using ModifierMapPtr = std::unique_ptr<XModifierKeymap, ModifierMapFreer>;

}  // namespace parlomo::x11
