#pragma once
// The caret of the focused text as the accessibility bus tells it, on an X11 desktop.
//
// A thread of the locator's own listens on the bus (focus changes, window activation, caret
// moves) and keeps the caret of the focused text; every bus call happens there, each with a
// time limit. Current() asks that thread for a fresh reading and waits for it only briefly,
// then answers from the last one it has. The answer counts only while the window with the X
// keyboard focus belongs to the process of the text it came from: focus that went to a
// window that tells the bus nothing (a terminal, say) sends no bus event, and the caret of
// the text focused before must not be taken for its caret.
//
// The bus client library keeps one connection per process: have one locator at a time.
#include "platform/caret_locator.h"

#include <memory>

namespace parlomo {

// Never fails: with no session bus or accessibility bus, or no X display, the locator logs
// why once and always answers nullopt (or, without a display, answers without the focus
// check). The caller owns the result.
std::unique_ptr<CaretLocator> CreateAtspiCaretLocator();

}  // namespace parlomo
