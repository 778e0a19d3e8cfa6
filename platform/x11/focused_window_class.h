#pragma once
// Which kind of window has the keyboard focus, as its WM_CLASS states it. Toolkits put the
// focus on inner windows that state no class (an xterm's text area, a Qt widget's child),
// so the search goes up the window tree to the nearest window that states one.
#include "platform/key_synthesizer.h"

#include <X11/Xlib.h>

namespace parlomo::x11 {

// Reads on `display`, which the caller keeps to itself for the duration. A window that
// goes away during the search ends it (empty result, logged); nothing focused, or no
// class up to the root, gives an empty result without a log line.
WindowClass ReadFocusedWindowClass(Display* display);

}  // namespace parlomo::x11
