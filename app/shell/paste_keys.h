#pragma once
// Which keys paste in the focused window. Ctrl+V does nothing useful in a terminal (it
// sends a control character to the program inside), so the key follows the window's class:
// the [paste] section of custom.ini first, one "class=keys" entry each, then the built-in
// table of terminal emulators, then Ctrl+V.
//
//   [paste]
//   XTerm=shift+Insert
//   Emacs=ctrl+y
//
// Keys are modifiers and one key joined by '+': "ctrl", "shift", "alt", "super" and an X key
// name ("v", "Insert", "F2"), any case for the modifiers. Class names compare without
// regard to ASCII case, against both names a window states (its class and its instance).
#include "platform/key_synthesizer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlomo {

class ProfileStore;

inline constexpr char16_t kPasteSection[] = u"paste";

struct PasteKey {
    KeyCombination keys;
    // Shift+Insert pastes the PRIMARY selection in the X programs that take it (xterm and its
    // kin), so the text has to be put there as well as on the clipboard.
    bool primary_selection = false;

    bool operator==(const PasteKey&) const = default;
};

// "ctrl+shift+v" and the like; nullopt when it is not modifiers and exactly one key.
std::optional<KeyCombination> ParseKeyCombination(std::u16string_view text);

// The paste key of a window of class `window`, given the [paste] entries as
// ProfileStore::GetSection lists them ("class=keys"). An entry without '=', with an empty
// class or with keys that do not parse is skipped with a log line naming it.
PasteKey ChoosePasteKey(const WindowClass& window, const std::vector<std::u16string>& entries);

// The same, with [paste] read afresh from `settings_path` (nothing is read for a window
// of no known class: no entry can name it).
PasteKey ReadPasteKey(const ProfileStore& profile, const std::string& settings_path, const WindowClass& window);

}  // namespace parlomo
