#pragma once
// Putting recognized text into the window that has the keyboard focus: the whole text goes
// on the clipboard as Unicode text, then the paste keys are synthesized. Whatever the
// clipboard held before is replaced.
//
// Threads: UI thread only (the clipboard is served from the UI event loop).
#include <cstddef>
#include <functional>
#include <string>

namespace parlomo {

class Clipboard;
class KeySynthesizer;

class TextDelivery {
public:
    TextDelivery(Clipboard* clipboard, KeySynthesizer* keys) : clipboard_(clipboard), keys_(keys) {}

    // False, with the cause logged, when the clipboard could not be written.
    bool CopyToClipboard(const std::u16string& text);
    // Copies `text` and sends the paste keys. The keys go even when the copy failed: the
    // target then receives what the clipboard held before. `on_read` runs on this thread
    // once the target has read the text (see Clipboard::SetText); never when the copy failed.
    void Paste(const std::u16string& text, std::function<void()> on_read = {});

private:
    Clipboard* clipboard_;
    KeySynthesizer* keys_;
};

// The longest prefix of locale-encoded `text` of at most `limit` bytes that does not end
// inside a character.
size_t NarrowPrefixLength(const std::string& text, size_t limit);

}  // namespace parlomo
