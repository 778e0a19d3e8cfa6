/*
 * Keeps the user's clipboard content across a paste. SaveBefore records what each selection held,
 * and ReadCallback and Written arm a single put-back timer. PutBack restores the saved content
 * only where the selection still holds the paste's own write. The paste_ counter ties every read
 * callback to one paste, so a read that arrives after a newer paste has begun does nothing. All of
 * this goes through one timer id, so arming it for one purpose cancels any other pending purpose.
 */
#include "app/shell/clipboard_keeper.h"

#include "platform/profile_store.h"
#include "ui/timer_service.h"

#include <glog/logging.h>

#include <algorithm>

namespace parlomo {
namespace {

// The one timer id this keeper uses; both the put-back after a read and the time limit run under
// it.
constexpr std::uint32_t kPutBackTimer = 1;

// Log text only: the number of forms, then each form's type and byte count, for example "2
// form(s): text/plain (5 bytes) UTF8_STRING (5 bytes)".
std::string Describe(const ClipboardContent& content) {
    if (content.forms.empty()) return "empty";
    std::string text = std::to_string(content.forms.size()) + " form(s):";
    for (const ClipboardContent::Form& form : content.forms)
        text += " " + form.type + " (" + std::to_string(form.bytes.size()) + " bytes)";
    return text;
}

}  // namespace

// The setting is read at each call, so a change to the file takes effect at the next paste.
bool ReadKeepClipboard(const ProfileStore& profile, const std::string& settings_path) {
    return profile.GetInt(settings_path, kClipboardSection, kKeepClipboardKey, kKeepClipboardDefault) != 0;
}

ClipboardKeeper::ClipboardKeeper(ui::TimerService* timers) : timers_(timers) {}

// Stopped so that no timer callback that captured `this` can run after the keeper is gone.
ClipboardKeeper::~ClipboardKeeper() { timers_->Stop(kPutBackTimer); }

void ClipboardKeeper::SaveBefore(Clipboard* selection, const char* name) {
    // Invalidates every ReadCallback handed out for earlier pastes, since their captured count no
    // longer matches.
    ++paste_;
    // A put-back still pending from the previous paste must not fire while this paste is writing.
    timers_->Stop(kPutBackTimer);
    // At most one entry per selection: an earlier one is either kept and returned, or erased
    // before the new save.
    auto due = std::find_if(saved_.begin(), saved_.end(), [selection](const Saved& s) { return s.selection == selection; });
    if (due != saved_.end()) {
        // The selection still holds the previous paste's text, so what that paste saved is still
        // the user's content.
        if (selection->HoldsOwnWrite()) {
            LOG(INFO) << "clipboard keeping: the " << name
                      << " content saved before the previous paste is still the one to put back";
            return;
        }
        LOG(INFO) << "clipboard keeping: something was put on the " << name
                  << " since the previous paste; that is what is kept now";
        saved_.erase(due);
    }
    ClipboardContent content;
    // When the save fails, nothing is recorded for this selection, so PutBack will never touch it.
    if (!selection->Save(&content)) {
        LOG(WARNING) << "clipboard keeping: what the " << name << " held could not be saved, so the paste replaces it";
        return;
    }
    LOG(INFO) << "clipboard keeping: the " << name << " before the paste: " << Describe(content);
    saved_.push_back({selection, name, std::move(content)});
}

std::function<void()> ClipboardKeeper::ReadCallback() {
    return [this, paste = paste_] {
        // Ignores reads of an earlier paste's text, and reads that come when nothing waits to be
        // put back.
        if (paste != paste_ || saved_.empty()) return;
        timers_->Start(kPutBackTimer, kAfterReadMs, [this] { PutBack("the target read the pasted text"); });
    };
}

void ClipboardKeeper::Written() {
    if (saved_.empty()) return;
    timers_->Start(kPutBackTimer, kPutBackLimitMs, [this] {
        LOG(WARNING) << "clipboard keeping: no window read the pasted text within " << kPutBackLimitMs
                     << " ms; it stays on the clipboard, and what was there before is not put back";
        saved_.clear();
    });
}

void ClipboardKeeper::Forget() {
    timers_->Stop(kPutBackTimer);
    if (!saved_.empty()) LOG(INFO) << "clipboard keeping: turned off; what was saved is not put back";
    saved_.clear();
}

void ClipboardKeeper::PutBack(const char* cause) {
    timers_->Stop(kPutBackTimer);
    // Moved out first, so that the keeper is already empty while Restore runs; clear() is needed
    // because a moved-from vector is only valid, not guaranteed to be empty.
    std::vector<Saved> saved = std::move(saved_);
    saved_.clear();
    for (const Saved& s : saved) {
        // The selection no longer holds the paste's text, so someone put something else there and
        // it is left as it is.
        if (!s.selection->HoldsOwnWrite()) {
            LOG(INFO) << "clipboard keeping: the " << s.name << " not put back (" << cause
                      << "): something else was put there after the paste";
            continue;
        }
        if (s.selection->Restore(s.content))
            LOG(INFO) << "clipboard keeping: the " << s.name << " put back (" << cause << "): " << Describe(s.content);
        else
            LOG(ERROR) << "clipboard keeping: putting the " << s.name << " back failed (" << cause << ")";
    }
}

}  // namespace parlomo
