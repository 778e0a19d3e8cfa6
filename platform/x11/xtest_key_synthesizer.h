#pragma once
// Key synthesis through the XTest extension, on a connection of its own so that it can be
// used from a worker thread without touching the toolkit's connection.
#include "platform/key_synthesizer.h"
#include "platform/x11/x_display.h"

#include <mutex>
#include <vector>

namespace parlomo::x11 {

class XTestKeySynthesizer : public KeySynthesizer {
public:
    bool SendPaste() override;
    bool SendKeys(const KeyCombination& keys) override;
    WindowClass FocusedWindowClass() override;

private:
    // Opens the connection on first use; false (logged) when there is no usable display.
    bool EnsureConnected();
    // Releases the modifier keys that are down right now, except the lock keys and those
    // in `pressing` (they go down anyway and end up released).
    void ReleaseHeldModifiers(const std::vector<KeyCode>& pressing);

    std::mutex mutex_;  // one key sequence at a time on the one connection
    DisplayPtr display_;
};

}  // namespace parlomo::x11
