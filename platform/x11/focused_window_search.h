#pragma once
// What the window with the keyboard focus states about itself (its class, its process...).
// Toolkits put the focus on inner windows that state nothing (an xterm's text area, a Qt
// widget's child), so the search goes up the window tree to the nearest window that states it.
#include <X11/Xlib.h>

#include <functional>

namespace parlomo::x11 {

// Calls `read` on the focused window, then on its ancestors below the root, until it returns
// true (it found what it looks for and kept it). Reads on `display`, which the caller keeps to
// itself for the duration. False when nothing is focused or no window up to the root states
// it, and when a window goes away during the search (logged with `what`, the search's name);
// what `read` kept is then not to be used.
bool SearchUpFromFocus(Display* display, const char* what, const std::function<bool(Window)>& read);

}  // namespace parlomo::x11
