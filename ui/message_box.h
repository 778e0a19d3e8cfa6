#pragma once
// The program's plain message box: the text, the caption, an OK button, no icon.
//
// Test mode: when the environment variable PARLOMO_MESSAGE_LOG names a file, no box is
// shown; the text is appended to that file as UTF-8 followed by a newline ("\n"), and the
// call returns IDOK at once. Tests of the program read that file to see which messages
// appeared (e.g. "You have already run this software").
//
// Without a Qt GUI application (and without the variable) the text goes to the log and the
// call returns IDOK at once: nothing can be shown and nothing may block.
#include <string_view>

namespace ui {

class WindowImplBase;

// Shows the box modally over `parent` (may be null) and returns IDOK when it is closed.
// On the UI thread only; called from another thread it logs the misuse, queues the box
// for the UI thread and returns IDOK at once.
int MessageBox(WindowImplBase* parent, std::u16string_view text, std::u16string_view caption);

}  // namespace ui
