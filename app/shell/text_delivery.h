#pragma once
// Putting recognized text into the window that has the keyboard focus: the whole text goes
// on the clipboard as Unicode text, then the paste keys of that window are synthesized
// (see paste_keys.h: Ctrl+V, Ctrl+Shift+V in terminals, Shift+Insert with the text in the
// PRIMARY selection as well for xterm and its kin). Whatever the clipboard (and, for those,
// the PRIMARY selection) held before is replaced.
//
// Threads: UI thread only (the clipboard is served from the UI event loop).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace parlomo {

class Clipboard;
class KeySynthesizer;
class ProfileStore;

class TextDelivery {
public:
    // The desktop's PRIMARY selection and the settings file beside the program
    // (custom.ini, its [paste] section read afresh per paste).
    TextDelivery(Clipboard* clipboard, KeySynthesizer* keys);
    // Everything given; `primary` and `profile` are not owned and outlive this object.
    TextDelivery(Clipboard* clipboard, KeySynthesizer* keys, Clipboard* primary, const ProfileStore* profile,
                 std::string settings_path);
    ~TextDelivery();

    // False, with the cause logged, when the clipboard could not be written.
    bool CopyToClipboard(const std::u16string& text);
    // Copies `text` and sends the paste keys of the focused window. The keys go even when
    // the copy failed: the target then receives what the clipboard held before. `on_read`
    // runs on this thread once the target has read the text from the clipboard (see
    // Clipboard::SetText); never when the copy failed, nor when the target reads the PRIMARY
    // selection instead.
    void Paste(const std::u16string& text, std::function<void()> on_read = {});

private:
    Clipboard* clipboard_;
    KeySynthesizer* keys_;
    std::unique_ptr<Clipboard> own_primary_;
    std::unique_ptr<ProfileStore> own_profile_;
    Clipboard* primary_;
    const ProfileStore* profile_;
    std::string settings_path_;  // empty: SettingsPath() at each paste
};

// The longest prefix of locale-encoded `text` of at most `limit` bytes that does not end
// inside a character.
size_t NarrowPrefixLength(const std::string& text, size_t limit);

}  // namespace parlomo
