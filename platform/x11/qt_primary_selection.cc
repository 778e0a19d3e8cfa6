/*
 * Supplies the PRIMARY selection factory: each call returns a new QtPrimarySelection.
 */
#include "platform/x11/qt_primary_selection.h"

namespace parlomo {

std::unique_ptr<Clipboard> CreatePrimarySelection() { return std::make_unique<x11::QtPrimarySelection>(); }

}  // namespace parlomo
