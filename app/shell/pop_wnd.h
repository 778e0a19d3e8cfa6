#pragma once
// The small modal window opened from the main window's "PopWnd" control. It closes with its
// "ok" button, and as soon as one of its controls loses the focus.
#include "ui/window_impl_base.h"

namespace parlomo {

class CPopWnd : public ui::WindowImplBase {
public:
    CPopWnd();
    std::u16string GetWindowClassName() const override { return u"ZoviroZovedovovu"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/PopWnd.xml"; }
};

}  // namespace parlomo
