#pragma once
// The clipboard through Qt's QClipboard on the CLIPBOARD selection: the running
// QApplication owns the selection and serves it to other programs from the UI event loop
// for as long as it lives.
#include "platform/x11/qt_selection.h"

namespace parlomo::x11 {

class QtClipboard : public QtSelection {
public:
    QtClipboard() : QtSelection(QClipboard::Clipboard, "clipboard") {}
};

}  // namespace parlomo::x11
