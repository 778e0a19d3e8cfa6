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

    // Asks the owner which forms it offers and waits at most `limit` for its answer.
    Answer AskOwner(std::chrono::milliseconds limit);

private:
    struct Connection;
    explicit SelectionOwnerProbe(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

}  // namespace parlomo::x11
