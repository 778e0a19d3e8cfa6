#pragma once
// Where the caret of the focused text is, for windows that show something beside it. The
// desktop has no call that tells any program the caret of another one: an implementation
// asks whatever can tell (an accessibility service) and may well not know.
#include <optional>

namespace parlomo {

// The caret as a vertical bar on the screen: its column and the top and bottom of the
// line it stands in, in screen pixels.
struct ScreenCaret {
    int x = 0;
    int top = 0;
    int bottom = 0;
};

class CaretLocator {
public:
    virtual ~CaretLocator() = default;
    // The caret of the text that has the keyboard focus now; nullopt when no focused text
    // says where its caret is (nothing focused, a window that does not tell, no service to
    // ask). Called from one thread at a time; never waits on another process longer than a
    // short bound, so it is safe on a UI thread.
    virtual std::optional<ScreenCaret> Current() = 0;
};

}  // namespace parlomo
