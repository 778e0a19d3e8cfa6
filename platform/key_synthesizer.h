#pragma once
// Synthesized key input into whichever window has the keyboard focus.
//
// Threading: thread-safe; calls from several threads are serialised. Meant to be called
// from the worker that delivers a result, right after the UI thread has put the text on
// the clipboard. It never waits on the network or on another program, only on the
// display server's acknowledgement of the key events.
#include <memory>

namespace parlomo {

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
};

// The key synthesizer of the desktop this program runs on. Connects to the display on
// first use, so creating it never fails; the first SendPaste reports a missing display.
std::unique_ptr<KeySynthesizer> CreateKeySynthesizer();

}  // namespace parlomo
