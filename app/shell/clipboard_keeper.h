#pragma once
// The user's clipboard kept across a paste. A paste replaces what the clipboard (and, for
// xterm and its kin, the PRIMARY selection) offered; the keeper saves that content, in
// every form it was offered, before the paste writes, and puts it back once the target
// has read the pasted text. Whatever was
// put there after the paste (the user copied something) is never overwritten: that
// selection is left alone. A selection that was empty before is left empty again.
// When no window read the pasted text within kPutBackLimitMs, it stays where it is, and what
// the user had is not put back: the words were not delivered, and the clipboard is where
// the user can still find them (the log says so).
//
// Switched in custom.ini, read at every paste:
//
//   [clipboard]
//   keep=1      ; 0: the pasted text stays on the clipboard
//
// Threads: UI thread only, like the clipboard.
#include "platform/clipboard.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class TimerService;
}

namespace parlomo {

class ProfileStore;

inline constexpr char16_t kClipboardSection[] = u"clipboard";
inline constexpr char16_t kKeepClipboardKey[] = u"keep";
inline constexpr int kKeepClipboardDefault = 1;

// Whether the clipboard is kept, read afresh from `settings_path`: [clipboard] keep read as
// an integer (ProfileStore::GetInt), 0 off, anything else on, missing or empty on.
bool ReadKeepClipboard(const ProfileStore& profile, const std::string& settings_path);

class ClipboardKeeper {
public:
    // Time for a target to ask for the text after the paste keys; past it, the words are
    // taken as not delivered (a window that does not paste on those keys never asks) and
    // stay on the clipboard. Generous enough for a target slowed down by a busy machine.
    static constexpr std::uint32_t kPutBackLimitMs = 5000;
    // After the first read, the target may ask again (another form, the same text twice);
    // the put-back waits this much longer.
    static constexpr std::uint32_t kAfterReadMs = 250;

    // `timers` is not owned and outlives the keeper; one of its ids is used.
    explicit ClipboardKeeper(ui::TimerService* timers);
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // Before a paste writes to `selection` (not owned; outlives the keeper): saves its
    // content. When a put-back from an earlier paste is still due for it and it still
    // holds that paste's text, the content saved then is the user's and stays the one
    // to put back.
    // `name` names it in log lines.
    void SaveBefore(Clipboard* selection, const char* name);
    // Given to the selections' SetText, taken after this paste's SaveBefore calls: the
    // target has read the pasted text. A read of an earlier paste's text does nothing.
    std::function<void()> ReadCallback();
    // The paste has written its text: the time limit starts. When it passes with no read,
    // what is saved is dropped (logged) and the pasted text stays.
    void Written();
    // Forgets what is saved without putting it back (the switch was turned off).
    void Forget();

    // Whether content is saved and not yet put back.
    bool PutBackDue() const { return !saved_.empty(); }
    // Puts back now whatever is due (logs what was put back and what was left alone, and why).
    void PutBack(const char* cause);

private:
    struct Saved {
        Clipboard* selection;
        const char* name;
        ClipboardContent content;
    };

    ui::TimerService* timers_;
    std::vector<Saved> saved_;
    std::uint64_t paste_ = 0;  // counts pastes, so that a late read of an earlier one is ignored
};

}  // namespace parlomo
