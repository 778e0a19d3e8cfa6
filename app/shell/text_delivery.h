#pragma once
// Putting recognized text into the window that has the keyboard focus: the whole text goes
// on the clipboard as Unicode text, then the paste keys of that window are synthesized
// (see paste_keys.h: Ctrl+V, Ctrl+Shift+V in terminals, Shift+Insert with the text in the
// PRIMARY selection as well for xterm and its kin). What the clipboard (and, for those,
// the PRIMARY selection) held before is put back after the target has read the text (see
// clipboard_keeper.h; the [clipboard] section of custom.ini turns that off).
//
// Threads: UI thread only (the clipboard is served from the UI event loop).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/clipboard_keeper.h"

namespace ui {
class TimerService;
}

namespace parlomo {

class Clipboard;
class KeySynthesizer;
class ProfileStore;

class TextDelivery {
public:
    // The desktop's PRIMARY selection, the settings file beside the program (custom.ini,
    // its [paste] and [clipboard] sections read afresh per paste) and Qt's timers.
    TextDelivery(Clipboard* clipboard, KeySynthesizer* keys);
    // Everything given; `primary`, `profile` and `timers` are not owned and outlive this
    // object; null `timers`: Qt's.
    TextDelivery(Clipboard* clipboard, KeySynthesizer* keys, Clipboard* primary, const ProfileStore* profile,
                 std::string settings_path, ui::TimerService* timers = nullptr);
    ~TextDelivery();

    // False, with the cause logged, when the clipboard could not be written.
    bool CopyToClipboard(const std::u16string& text);
    // Copies `text` and sends the paste keys of the focused window. The keys go even when
    // the copy failed: the target then receives what the clipboard held before. `on_read`
    // runs on this thread once the target has read the text from the clipboard (see
    // Clipboard::SetText); never when the copy failed, nor when the target reads the PRIMARY
    // selection instead.
    void Paste(const std::u16string& text, std::function<void()> on_read = {});

    // Puts `text` on the clipboard to stay, for the user to paste where they want: no keys
    // are sent, and what an earlier paste saved is not put back over it. False, with the
    // cause logged, when the clipboard could not be written.
    bool LeaveOnClipboard(const std::u16string& text);

    // Whether what the user had is saved and not yet put back.
    bool PutBackDue() const { return keeper_.PutBackDue(); }

private:
    Clipboard* clipboard_;
    KeySynthesizer* keys_;
    std::unique_ptr<Clipboard> own_primary_;
    std::unique_ptr<ProfileStore> own_profile_;
    Clipboard* primary_;
    const ProfileStore* profile_;
    std::string settings_path_;  // empty: SettingsPath() at each paste
    std::unique_ptr<ui::TimerService> own_timers_;
    ClipboardKeeper keeper_;
};

// The longest prefix of locale-encoded `text` of at most `limit` bytes that does not end
// inside a character.
size_t NarrowPrefixLength(const std::string& text, size_t limit);

}  // namespace parlomo
