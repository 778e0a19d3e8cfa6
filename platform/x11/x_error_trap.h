#pragma once
// Catches the X protocol errors of one connection for the lifetime of the object, instead
// of letting Xlib's default handler end the program (a failed XGrabKey arrives as such an
// asynchronous BadAccess error). Errors of other connections go on to the handler that was
// installed before.
//
// Xlib's error handler is process-wide, so traps are serialised: a second trap, on any
// thread, waits until the first one is gone. Do not nest traps on one thread.
#include <X11/Xlib.h>

#include <string>

namespace parlomo::x11 {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far (XSync), then tells
    // whether any of them failed since the trap was set or last cleared.
    bool SyncAndCheck();
    // The first error caught (0 when none) and its description.
    int error_code() const { return error_code_; }
    const std::string& error_text() const { return error_text_; }
    void Clear();

private:
    static int Handler(Display* display, XErrorEvent* event);

    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
    int error_code_ = 0;
    std::string error_text_;
};

}  // namespace parlomo::x11
