/*
 * Writes text to the clipboard and synthesizes the focused window's paste keys, saving the earlier
 * contents through ClipboardKeeper when the settings ask for it. Paste reads the target's class,
 * then its paste key and the keep setting from the profile. It saves first, writes both
 * selections, marks the keeper written, and only then sends the keys. NarrowPrefixLength is a
 * separate helper that cuts locale-encoded text at a character boundary.
 */
#include "app/shell/text_delivery.h"

#include "app/shell/paste_keys.h"
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/x11/qt_primary_selection.h"
#include "ui/qt_timer_service.h"

#include <cwchar>
#include <glog/logging.h>

namespace parlomo {

// primary_ and profile_ copy the owning pointers, which are declared earlier and so are already
// built. settings_path_ stays empty, so each paste uses SettingsPath().
TextDelivery::TextDelivery(Clipboard* clipboard, KeySynthesizer* keys)
    : clipboard_(clipboard),
      keys_(keys),
      own_primary_(CreatePrimarySelection()),
      own_profile_(MakeProfileStore()),
      primary_(own_primary_.get()),
      profile_(own_profile_.get()),
      own_timers_(std::make_unique<ui::QtTimerService>()),
      keeper_(own_timers_.get()) {}

// With null `timers` an owned Qt timer service is made; own_timers_ is declared before keeper_, so
// keeper_ receives a constructed pointer.
TextDelivery::TextDelivery(Clipboard* clipboard, KeySynthesizer* keys, Clipboard* primary,
                           const ProfileStore* profile, std::string settings_path, ui::TimerService* timers)
    : clipboard_(clipboard),
      keys_(keys),
      primary_(primary),
      profile_(profile),
      settings_path_(std::move(settings_path)),
      own_timers_(timers ? nullptr : std::make_unique<ui::QtTimerService>()),
      keeper_(timers ? timers : own_timers_.get()) {}

TextDelivery::~TextDelivery() = default;

bool TextDelivery::CopyToClipboard(const std::u16string& text) {
    bool written = clipboard_->SetText(text);
    if (!written) LOG(ERROR) << "the clipboard could not be written";
    return written;
}

bool TextDelivery::LeaveOnClipboard(const std::u16string& text) {
    // Dropping what was saved keeps a pending put-back from overwriting the text left here.
    keeper_.Forget();
    return CopyToClipboard(text);
}

void TextDelivery::Paste(const std::u16string& text, std::function<void()> on_read) {
    const WindowClass target = keys_->FocusedWindowClass();
    const std::string settings = settings_path_.empty() ? SettingsPath() : settings_path_;
    const PasteKey paste = ReadPasteKey(*profile_, settings, target);
    const bool keep = ReadKeepClipboard(*profile_, settings);
    std::function<void()> target_read;
    if (keep) {
        // The clipboard is saved before it is overwritten; PRIMARY is saved only when this
        // window's key reads it.
        keeper_.SaveBefore(clipboard_, "clipboard");
        if (paste.primary_selection) keeper_.SaveBefore(primary_, "PRIMARY selection");
        target_read = keeper_.ReadCallback();
    } else {
        keeper_.Forget();
    }
    // The keeper's read callback runs before the caller's on_read. target_read is captured by copy
    // because the PRIMARY write below also uses it.
    std::function<void()> clipboard_read = [target_read, on_read = std::move(on_read)] {
        if (target_read) target_read();
        if (on_read) on_read();
    };
    if (!clipboard_->SetText(text, std::move(clipboard_read))) LOG(ERROR) << "the clipboard could not be written";
    if (paste.primary_selection && !primary_->SetText(text, target_read))
        LOG(ERROR) << "the PRIMARY selection could not be written for " << target.name;
    if (keep) keeper_.Written();
    if (!keys_->SendKeys(paste.keys)) LOG(ERROR) << "the paste keys could not be sent";
}

size_t NarrowPrefixLength(const std::string& text, size_t limit) {
    // Text already within the limit is returned whole, without decoding.
    if (text.size() <= limit) return text.size();
    std::mbstate_t state{};
    size_t at = 0;
    while (at < limit) {
        size_t n = std::mbrlen(text.data() + at, text.size() - at, &state);
        if (n == 0) n = 1;                         // an embedded NUL
        if (n == size_t(-1) || n == size_t(-2)) {  // invalid here: take the byte alone
            // The conversion state is reset so decoding restarts cleanly at the next byte.
            state = {};
            n = 1;
        }
        // Example: with a limit of 4 and two 3-byte characters, the first step reaches 3 and the
        // second would reach 6, so 3 is returned.
        if (at + n > limit) break;
        at += n;
    }
    return at;
}

}  // namespace parlomo
