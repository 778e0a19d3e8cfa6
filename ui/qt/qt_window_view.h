#pragma once
// The Qt drawing of a window: a frameless top-level QWidget holding one widget per control,
// laid out with Qt layouts, kept in step with the control tree (ControlObserver), and
// turning user actions into the tree's notifications:
//   button/option click   -> CControlUI::Activate  ("click", "selectchanged")
//   list row click        -> CListUI::ClickItem     ("itemselect", "itemclick")
//   typing into an edit   -> CEditUI::SetTextByUser ("textchanged")
//   a control losing focus -> "killfocus" from that control
//   the window deactivated -> WM_KILLFOCUS to WindowImplBase::HandleMessage
// Widgets carry their control's name as object name, for tests that look for them.
#include <cstdint>
#include <memory>

#include "ui/window_view.h"

namespace ui {

class WindowImplBase;

// The view for `window` (whose control tree exists), or null when no QApplication exists.
std::unique_ptr<WindowView> CreateQtWindowView(WindowImplBase& window, std::uint32_t ex_style);

}  // namespace ui
