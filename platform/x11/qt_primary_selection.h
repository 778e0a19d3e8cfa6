#pragma once
// The PRIMARY selection through Qt, behind the clipboard's interface: the text that X
// programs of the xterm family paste on Shift+Insert. Same thread rule as the clipboard
// (UI thread only), and `on_read` is told the same way when another program first reads.
#include "platform/x11/qt_selection.h"

#include <memory>

namespace parlomo::x11 {

class QtPrimarySelection : public QtSelection {
public:
    QtPrimarySelection() : QtSelection(QClipboard::Selection, "primary selection") {}
};

}  // namespace parlomo::x11

namespace parlomo {
// The PRIMARY selection of this desktop. Needs a running QApplication when used.
std::unique_ptr<Clipboard> CreatePrimarySelection();
}  // namespace parlomo
