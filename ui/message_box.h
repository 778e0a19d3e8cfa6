#pragma once
// The program's plain message box: the text, the caption, an OK button, and an icon in the
// box when the caller asks for one. The window carries the program's icon (program_icon.h).
//
// Test mode: when the environment variable PARLOMO_MESSAGE_LOG names a file, no box is
// shown; the text is appended to that file as UTF-8 followed by a newline ("\n"), and the
// call returns IDOK at once (a question: the answer PARLOMO_MESSAGE_ANSWER gives, "yes" or
// anything else for no). Tests of the program read that file to see which messages
// appeared (e.g. "You have already run this software").
//
// Without a Qt GUI application (and without the variable) the text goes to the log and the
// call returns IDOK at once: nothing can be shown and nothing may block.
#include <string_view>

namespace ui {

class WindowImplBase;

// The picture inside the box, beside the text.
enum class MessageIcon { kNone, kInformation };

// Shows the box modally over `parent` (may be null) and returns IDOK when it is closed.
// On the UI thread only; called from another thread it logs the misuse, queues the box
// for the UI thread and returns IDOK at once. The test-mode file gets the text only.
int MessageBox(WindowImplBase* parent, std::u16string_view text, std::u16string_view caption,
               MessageIcon icon = MessageIcon::kNone);

// A question with Yes and No buttons, No the default: returns IDYES or IDNO (closing the box
// is No). On the UI thread only; from another thread, and without a display, it logs the
// misuse and answers No without asking: nothing is done that the user did not agree to.
int AskYesNo(WindowImplBase* parent, std::u16string_view text, std::u16string_view caption);

}  // namespace ui
