/*
 * Answers screen questions from Qt's primary screen when a GUI application exists, and otherwise
 * from a mutex-guarded headless screen that SetHeadlessScreen sets.
 */
#include "ui/screen.h"

#include <mutex>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace ui {

namespace {

struct HeadlessScreen {
    std::mutex mutex;
    Rect work_area{0, 0, 1280, 1024};
    Point cursor;
};

HeadlessScreen& Headless() {
    static HeadlessScreen screen;
    return screen;
}

QScreen* PrimaryScreen() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

}  // namespace

Rect GetWorkArea() {
    if (QScreen* screen = PrimaryScreen()) {
        QRect r = screen->availableGeometry();
        // Qt's right() and bottom() fall one short of left plus width; the edges here are
        // exclusive, so a 1920-wide area starting at 0 gives right 1920.
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    std::lock_guard lock(Headless().mutex);
    return Headless().work_area;
}

Point GetCursorPos() {
    if (PrimaryScreen()) {
        QPoint p = QCursor::pos();
        return {p.x(), p.y()};
    }
    std::lock_guard lock(Headless().mutex);
    return Headless().cursor;
}

void SetHeadlessScreen(const Rect& work_area, const Point& cursor) {
    std::lock_guard lock(Headless().mutex);
    Headless().work_area = work_area;
    Headless().cursor = cursor;
}

}  // namespace ui
