#pragma once
// What the windows need to know about the screen. With a Qt GUI application these come
// from the primary screen and the pointer; without one (headless tests of window logic)
// from a stand-in screen that tests may set, 1280x1024 with the pointer at 0,0 by default.
// UI thread only.
#include "ui/geometry.h"

namespace ui {

// The primary screen's area not covered by panels (what windows may use).
Rect GetWorkArea();
inline Size GetWorkAreaSize() {
    Rect r = GetWorkArea();
    return {r.width(), r.height()};
}
Point GetCursorPos();

// The stand-in screen used when no GUI application exists.
void SetHeadlessScreen(const Rect& work_area, const Point& cursor);

}  // namespace ui
