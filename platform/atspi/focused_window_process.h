#pragma once
// Which process owns the window that has the keyboard focus, as the window's _NET_WM_PID
// states it. Toolkits put the focus on inner windows that state nothing, so the search goes
// up the window tree to the nearest window that states a process.
#include <X11/Xlib.h>

#include <optional>

namespace parlomo::atspi {

// Reads on `display`, which the caller keeps to itself for the duration. nullopt when
// nothing is focused, when no window up to the root states a process, or when a window
// goes away during the search (logged).
std::optional<int> ReadFocusedWindowProcess(Display* display);

}  // namespace parlomo::atspi
