#pragma once
// The voice-key grab as passive key grabs (XGrabKey) on the root window, one per
// combination and lock-key variant, on a connection of its own. Grabbed key-downs are read
// on the UI thread through a QSocketNotifier on that connection.
//
// After each grabbed key-down the keyboard grab that the server started for it is ended at
// once, so the key-up (and anything typed while the key is held) goes to the focused
// window as usual; a repeated key-down starts the passive grab again and is reported again.
#include "platform/voice_key_grab.h"
#include "platform/x11/x_display.h"

#include <memory>
#include <vector>

class QSocketNotifier;

namespace parlomo::x11 {

class X11VoiceKeyGrab : public VoiceKeyGrab {
public:
    X11VoiceKeyGrab();
    ~X11VoiceKeyGrab() override;

    GrabResult Start(KeyDownCallback on_key_down) override;
    void Stop() override;

private:
    struct Binding {
        VoiceKey key;
        KeyCode code;
    };

    // Grabs every lock variant of one combination; false when the server refused any.
    bool GrabCombination(KeyCode code, const std::vector<unsigned>& variants, std::string* error);
    void UngrabAll();
    void ProcessEvents();

    DisplayPtr display_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Binding> bindings_;  // the combinations held now
    std::vector<unsigned> variants_;  // ControlMask with each lock-key combination
    unsigned lock_mask_ = 0;          // CapsLock and NumLock bits, ignored when matching
    KeyDownCallback on_key_down_;
};

}  // namespace parlomo::x11
