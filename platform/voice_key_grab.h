#pragma once
// System-wide capture of the voice mouse's Ctrl key combinations.
//
// The mouse reports its voice key and battery state as seven Ctrl combinations on the
// keyboard. While started, the grab takes exactly these combinations away from the
// focused window and reports each key-down of one of them; every other key goes on to
// the focused window and is never seen, captured or logged here. A combination counts
// with Control alone held (Ctrl+Shift+\ or Ctrl+Alt+\ are not the mouse's and pass on),
// whatever the state of CapsLock and NumLock.
//
// Key repeat: while a combination is held, each repeated key-down is reported again.
// Key-ups are never reported.
//
// Threading: Start, Stop and the destructor run on the UI thread, which needs a running
// Qt event loop; the callback is called on that thread from the event loop.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace parlomo {

// The seven combinations, in the order the program tests them.
enum class VoiceKey {
    CtrlSlash,         // Ctrl+/  voice key up
    CtrlBackslash,     // Ctrl+\  voice key down, dictation
    CtrlBracketLeft,   // Ctrl+[  voice key down, command
    CtrlBracketRight,  // Ctrl+]  voice key up
    Ctrl0,             // Ctrl+0  battery low
    Ctrl1,             // Ctrl+1  voice key down, translation
    Ctrl2,             // Ctrl+2  voice key up
};

inline constexpr std::array<VoiceKey, 7> kAllVoiceKeys = {
    VoiceKey::CtrlSlash, VoiceKey::CtrlBackslash, VoiceKey::CtrlBracketLeft,
    VoiceKey::CtrlBracketRight, VoiceKey::Ctrl0, VoiceKey::Ctrl1, VoiceKey::Ctrl2};

// "Ctrl+/", "Ctrl+\", ...: the combination as a user reads it, for log lines and errors.
inline const char* VoiceKeyName(VoiceKey key) {
    switch (key) {
        case VoiceKey::CtrlSlash: return "Ctrl+/";
        case VoiceKey::CtrlBackslash: return "Ctrl+\\";
        case VoiceKey::CtrlBracketLeft: return "Ctrl+[";
        case VoiceKey::CtrlBracketRight: return "Ctrl+]";
        case VoiceKey::Ctrl0: return "Ctrl+0";
        case VoiceKey::Ctrl1: return "Ctrl+1";
        case VoiceKey::Ctrl2: return "Ctrl+2";
    }
    return "Ctrl+?";
}

// The outcome of starting the grab. On failure no combination is held.
struct GrabResult {
    bool ok = true;
    // The combination that could not be grabbed (typically because another program
    // holds it); empty when the failure was not about one combination (no display).
    std::optional<VoiceKey> failed_key;
    std::string message;  // the cause, ready for a log line; empty on success

    explicit operator bool() const { return ok; }
};

class VoiceKeyGrab {
public:
    using KeyDownCallback = std::function<void(VoiceKey)>;

    virtual ~VoiceKeyGrab() = default;

    // Grabs all seven combinations and from then on calls `on_key_down` for each key-down
    // of one of them. All or nothing: when any combination cannot be grabbed, the ones
    // already taken are given back and the failure names the combination. A second Start
    // first stops the running grab. The callback must not destroy this object.
    virtual GrabResult Start(KeyDownCallback on_key_down) = 0;

    // Gives every combination back to the desktop; no callback comes after it returns.
    // Does nothing when not started.
    virtual void Stop() = 0;
};

// The voice-key grab of the desktop this program runs on. Connects to the display in Start.
std::unique_ptr<VoiceKeyGrab> CreateVoiceKeyGrab();

}  // namespace parlomo
