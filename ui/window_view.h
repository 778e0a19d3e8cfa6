#pragma once
// How a window appears on screen. WindowImplBase keeps the window's state (geometry,
// visibility, z-order) itself, so that window logic runs and is tested without a display;
// when a Qt GUI application exists, a view (qt/qt_window_view.h) mirrors that state and the
// control tree in real widgets and feeds user actions back as notifications and messages.
#include <string>

#include "ui/geometry.h"

class QWidget;

namespace ui {

class WindowView {
public:
    virtual ~WindowView() = default;
    virtual void SetGeometry(const Rect& rect) = 0;
    virtual void SetVisible(bool visible, bool activate) = 0;
    virtual void SetTopMost(bool top_most) = 0;
    virtual void SetTitle(const std::u16string& title) = 0;
    virtual void SetModal(bool modal) = 0;
    virtual void BringToForeground() = 0;
    // The size the drawn controls ask for, for windows whose layout gives none.
    virtual Size PreferredSize() const = 0;
    virtual QWidget* GetWidget() const = 0;
};

}  // namespace ui
