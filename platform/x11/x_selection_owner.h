#pragma once
// Who owns a selection, and whether that program answers, asked on a connection of its
// own: a program that does not answer holds up only this connection and only as long as
// the caller allows, never the toolkit's connection with its unbounded waits.
// Xlib stays out of this header: it is included beside the toolkit's, whose names Xlib's
// macros would clobber.
#include <chrono>
#include <memory>
#include <string>

namespace parlomo::x11 {

class SelectionReading;

class SelectionOwnerProbe {
public:
    enum class Answer {
        kNoOwner,   // nobody owns the selection
        kAnswered,  // the owner answered (whether or not it offered anything)
        kNoAnswer,  // the owner did not answer in time
        kFailed,    // the question could not be asked (logged)
    };

    // `selection` is the selection's atom name ("CLIPBOARD", "PRIMARY"). Null, with
    // `error` set, when the display cannot be reached. Use from one thread at a time.
    static std::unique_ptr<SelectionOwnerProbe> Open(const char* selection, std::string* error);
    ~SelectionOwnerProbe();
    SelectionOwnerProbe(const SelectionOwnerProbe&) = delete;
    SelectionOwnerProbe& operator=(const SelectionOwnerProbe&) = delete;

    // The X window that owns the selection now; 0 (None) when nobody does.
    unsigned long Owner();

    // Reads every form the owner offers into `reading`, which decides what to ask for and
    // what to refuse (see selection_reading.h). Each answer, and each incremental transfer
    // from its first to its last piece, gets at most `per_form`; all of them together at
    // most `total`. When a deadline passes, the form under way is abandoned
    // (reading->abandoned()) and nothing more is asked for. Returns kNoOwner (nothing read),
    // kNoAnswer (the list of forms did not come in time), kFailed (logged) or kAnswered (the
    // rest is in `reading`). Each form travels to a window of its own, destroyed after it,
    // so that an owner still sending an abandoned form reaches nobody.
    Answer ReadForms(SelectionReading* reading, std::chrono::milliseconds per_form, std::chrono::milliseconds total);

private:
    struct Connection;
    explicit SelectionOwnerProbe(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

}  // namespace parlomo::x11
