#pragma once
// The system clipboard, as the program uses it to hand recognized text to another window:
// one Unicode text that replaces whatever the clipboard held before.
//
// Threading: every call must come from the UI thread (the thread of the running
// QApplication), because the clipboard owner answers other programs' requests from the
// UI event loop. Workers hand their text to the UI thread instead of calling in here.
// A call from another thread is refused (false, logged), never carried out.
#include <functional>
#include <memory>
#include <string>

namespace parlomo {

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard content with `text` as Unicode text. The text stays
    // available to other programs for as long as this program runs (or until something
    // else is copied). Returns false, with the cause logged, when the text could not be
    // put on the clipboard; the clipboard then holds whatever it held before.
    //
    // `on_read`, when given, runs once on the UI thread after another program was first
    // served this text (after the answer went out); it never runs when the text is
    // replaced first or could not be written. A paste can wait for it before doing other
    // work that would compete with the target for the display server.
    virtual bool SetText(const std::u16string& text, std::function<void()> on_read = {}) = 0;

    // Reads the clipboard's current text into `text`. Returns false, with the cause
    // logged, when the clipboard cannot be read; an empty clipboard, or one that holds
    // no text, reads as an empty text and returns true.
    virtual bool GetText(std::u16string* text) = 0;
};

// The clipboard of the desktop this program runs on (the backend that the build picked).
// Needs a running QApplication; the object itself may be created on any thread.
std::unique_ptr<Clipboard> CreateClipboard();

}  // namespace parlomo
