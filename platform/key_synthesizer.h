#pragma once
// Synthesized key input into whichever window has the keyboard focus.
//
// Threading: thread-safe; calls from several threads are serialised. Meant to be called
// from the worker that delivers a result, right after the UI thread has put the text on
// the clipboard. It never waits on the network or on another program, only on the
// display server's acknowledgement of the key events.
#include <memory>
#include <string>

namespace parlomo {

// One key pressed and released while the modifiers are held down.
struct KeyCombination {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;  // the X key name, e.g. "v", "Insert", "F2"

    bool operator==(const KeyCombination&) const = default;
};

// The two names a window states for its kind (X's WM_CLASS): the instance (usually the
// program's name) and the class. Both empty when unknown.
struct WindowClass {
    std::string instance;
    std::string name;

    bool operator==(const WindowClass&) const = default;
};

class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // Sends the paste shortcut Ctrl+V to the focused window: Control down, V down, V up,
    // Control up, with no pause between them. Modifiers that the user (or the voice
    // mouse's last combination) still holds down, other than Control, are released
    // first so that the target sees exactly Ctrl+V and not Ctrl+Shift+V or Ctrl+Alt+V;
    // they are not pressed again afterwards, because re-pressing a key the user has let
    // go in the meantime would leave it stuck down. A held Control key ends up released
    // too, by the final Control up. The target window is neither activated nor checked.
    // Returns false, with the cause logged, when the keys could not be sent.
    virtual bool SendPaste() = 0;

    // Sends `keys` the same way: held modifiers other than the combination's are released
    // first, then the combination's modifiers go down, the key goes down and up, and the
    // modifiers go up in reverse order. False, with the cause logged, when the keys could not
    // be sent (no display, or a key the keyboard map does not have).
    virtual bool SendKeys(const KeyCombination& keys) = 0;

    // The class of the window that has the keyboard focus, or of its nearest ancestor that
    // states one (toolkits often put the focus on an inner window). Empty, with the cause
    // logged when it is a failure, when nothing has the focus or no window states a class.
    virtual WindowClass FocusedWindowClass() = 0;
};

// The key synthesizer of the desktop this program runs on. Connects to the display on
// first use, so creating it never fails; the first SendPaste reports a missing display.
std::unique_ptr<KeySynthesizer> CreateKeySynthesizer();

}  // namespace parlomo
