/*
 * Supplies the clipboard factory: each call returns a new QtClipboard on the CLIPBOARD selection.
 */
#include "platform/x11/qt_clipboard.h"

namespace parlomo {

std::unique_ptr<Clipboard> CreateClipboard() { return std::make_unique<x11::QtClipboard>(); }

}  // namespace parlomo
