#pragma once
// Which window has the keyboard focus, as an identity that can be compared later: a program
// that types into "the focused window" after a wait must know whether that is still the
// window the user was in when the wait began.
//
// Threads: one thread at a time (the UI thread). Never waits on another program, only on
// the display server's answer to a short query.
#include <cstdint>
#include <memory>
#include <optional>

namespace parlomo {

class FocusedWindow {
public:
    virtual ~FocusedWindow() = default;
    // The top-level window that holds the keyboard focus now (toolkits focus inner windows;
    // the identity is the outermost one below the root, so a move of the focus inside one
    // program's window does not count as another window). nullopt when nothing has the
    // focus, when the focus follows the pointer, or when it cannot be told (no display, a
    // window that went away during the query; logged).
    virtual std::optional<std::uint64_t> Current() = 0;
};

// The desktop's: X11 when a display is reachable (connects on first use, so creating it
// never fails).
std::unique_ptr<FocusedWindow> CreateFocusedWindow();

}  // namespace parlomo
