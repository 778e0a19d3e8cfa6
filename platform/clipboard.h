#pragma once
// The system clipboard, as the program uses it to hand recognized text to another window:
// one Unicode text that replaces whatever the clipboard held before, and what the user had
// there saved beforehand and put back afterwards in every form it was offered.
//
// Threading: every call must come from the UI thread (the thread of the running
// QApplication), because the clipboard owner answers other programs' requests from the
// UI event loop. Workers hand their text to the UI thread instead of calling in here.
// A call from another thread is refused (false, logged), never carried out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parlomo {

// What a clipboard offered at one moment, kept to be offered again later: each form it
// was offered in, named by its MIME type ("text/plain", "text/html", "image/png", or
// the name a program gave its own form), with the bytes another program was served.
// No forms: the clipboard was empty.
struct ClipboardContent {
    struct Form {
        std::string type;
        std::string bytes;
        bool operator==(const Form&) const = default;
    };
    std::vector<Form> forms;
    bool operator==(const ClipboardContent&) const = default;
};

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

    // Saving and putting back what the user had. A clipboard that cannot do this keeps
    // the defaults below: nothing saved, nothing held, nothing put back.

    // Reads every form the clipboard offers now, with its bytes, into `content` (the
    // text this object wrote itself as well as another program's). Returns false, with
    // the cause logged, when it could not be read whole: no display, or an owner that does
    // not answer, or does not finish a form, within a bounded time (the UI thread waits for
    // each answer, and for all of them, never for long). A form bigger than a backend's
    // limit is left out, logged, before its bytes are read. A clipboard that a password
    // manager marked secret keeps nothing: it saves as content without forms, so that
    // putting it back leaves the clipboard empty rather than offering the password again.
    // An empty clipboard saves as content without forms.
    virtual bool Save(ClipboardContent* content) {
        (void)content;
        return false;
    }

    // True while the clipboard still offers what this object last wrote (SetText or
    // Restore): nobody, in this program or another, has put anything there since.
    virtual bool HoldsOwnWrite() { return false; }

    // Offers `content` again, in all its forms, in place of whatever the clipboard holds;
    // content without forms leaves the clipboard empty. Nobody is told of reads. Returns
    // false, with the cause logged, when it could not be written.
    virtual bool Restore(const ClipboardContent& content) {
        (void)content;
        return false;
    }
};

// The clipboard of the desktop this program runs on (the backend that the build picked).
// Needs a running QApplication; the object itself may be created on any thread.
std::unique_ptr<Clipboard> CreateClipboard();

}  // namespace parlomo
