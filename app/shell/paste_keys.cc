/*
 * Decides which key combination pastes into a window: the user's [paste] entries first, then the
 * two built-in terminal tables, then plain Ctrl+V. ParseKeyCombination splits text at '+' into
 * modifier flags and one final key. ChoosePasteKey parses every entry, skips bad ones with a
 * warning, and returns the first entry whose class names the window. WithSelection marks a result
 * that is exactly Shift+Insert as needing the PRIMARY selection. ReadPasteKey fetches the entries
 * from the profile.
 */
#include "app/shell/paste_keys.h"

#include "platform/profile_store.h"
#include "platform/text_codec.h"

#include <glog/logging.h>

namespace parlomo {
namespace {

// Terminal emulators that paste the clipboard on Ctrl+Shift+V, by the class or instance
// name they state (lower case here; compared without regard to case).
constexpr std::string_view kCtrlShiftVTerminals[] = {
    "gnome-terminal", "gnome-terminal-server", "konsole", "xfce4-terminal", "tilix", "terminator",
    "alacritty", "kitty", "st", "st-256color", "lxterminal", "mate-terminal", "qterminal",
    "org.wezfurlong.wezterm", "wezterm", "foot", "footclient", "terminology", "sakura", "guake",
    "tilda", "kgx", "org.gnome.console", "cool-retro-term", "deepin-terminal", "terminix"};

// Terminals whose only paste key in every version is Shift+Insert, reading PRIMARY.
constexpr std::string_view kShiftInsertTerminals[] = {"xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode"};

// Only ASCII A to Z are folded; every other byte, UTF-8 multibyte ones included, passes unchanged.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// An empty class or instance never matches, so a window that states neither matches no name at
// all.
bool Names(const WindowClass& window, std::string_view lower_name) {
    return (!window.name.empty() && Lower(window.name) == lower_name) ||
           (!window.instance.empty() && Lower(window.instance) == lower_name);
}

// Strips only spaces and tabs, from both ends.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A key name is one or more ASCII letters, digits or underscores: "F2" and "Insert" pass, "Page
// Up" fails.
bool IsKeyName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// primary_selection is set only for Shift+Insert with no other modifier, and is computed before
// `keys` is moved out.
PasteKey WithSelection(KeyCombination keys) {
    PasteKey paste;
    paste.primary_selection = keys.shift && !keys.control && !keys.alt && !keys.super && keys.key == "Insert";
    paste.keys = std::move(keys);
    return paste;
}

KeyCombination CtrlV(bool shift) {
    KeyCombination keys;
    keys.control = true;
    keys.shift = shift;
    keys.key = "v";
    return keys;
}

}  // namespace

// Example: "Ctrl + Shift+V" sets control from "Ctrl" and shift from "Shift", then "V" is the last
// part and is stored as "v".
std::optional<KeyCombination> ParseKeyCombination(std::u16string_view text) {
    const std::string utf8 = Utf16ToUtf8(text);
    std::string_view rest = Trim(utf8);
    KeyCombination keys;
    while (true) {
        const size_t plus = rest.find('+');
        const std::string_view part = Trim(rest.substr(0, plus));
        const std::string modifier = Lower(part);
        // Modifier names match in any case; any other word leaves `flag` null.
        bool* flag = modifier == "ctrl" || modifier == "control" ? &keys.control
                     : modifier == "shift"                       ? &keys.shift
                     : modifier == "alt"                         ? &keys.alt
                     : modifier == "super"                       ? &keys.super
                                                                 : nullptr;
        if (plus == std::string_view::npos) {
            // The last part is the key; a modifier there means the key is missing.
            if (flag || !IsKeyName(part)) return std::nullopt;
            // One letter is the same key in either case; the lower case is its plain name.
            keys.key = part.size() == 1 ? Lower(part) : std::string(part);
            return keys;
        }
        if (!flag || *flag) return std::nullopt;  // unknown, or named twice
        *flag = true;
        rest = rest.substr(plus + 1);
    }
}

PasteKey ChoosePasteKey(const WindowClass& window, const std::vector<std::u16string>& entries) {
    for (const std::u16string& entry : entries) {
        const std::string line = Utf16ToUtf8(entry);
        const size_t equals = line.find('=');
        const std::string_view name = Trim(std::string_view(line).substr(0, equals));
        // An entry whose '=' comes first still fails here, because its class trims to empty.
        if (equals == std::string::npos || name.empty()) {
            LOG(WARNING) << "[paste] entry \"" << line << "\" ignored: it is not class=keys";
            continue;
        }
        // The value is cut from the UTF-16 entry at its own first '='. This is the same character
        // found in the UTF-8 line, because no multibyte UTF-8 byte equals '='.
        std::u16string_view value = std::u16string_view(entry).substr(entry.find(u'=') + 1);
        while (!value.empty() && (value.front() == u' ' || value.front() == u'\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == u' ' || value.back() == u'\t')) value.remove_suffix(1);
        // One pair of matching quotes is removed, so "'ctrl+y'" parses as ctrl+y; unmatched quotes
        // stay and make the parse fail.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::optional<KeyCombination> keys = ParseKeyCombination(value);
        if (!keys) {
            LOG(WARNING) << "[paste] entry \"" << line << "\" ignored: the keys are not modifiers+key";
            continue;
        }
        // Each entry is parsed before its class is compared, so a bad entry is logged even when it
        // names another window. The first matching entry wins.
        if (Names(window, Lower(name))) return WithSelection(std::move(*keys));
    }
    // The built-in tables are consulted only when no entry matched.
    for (std::string_view terminal : kCtrlShiftVTerminals) {
        if (Names(window, terminal)) return WithSelection(CtrlV(true));
    }
    for (std::string_view terminal : kShiftInsertTerminals) {
        if (Names(window, terminal)) {
            KeyCombination keys;
            keys.shift = true;
            keys.key = "Insert";
            return WithSelection(std::move(keys));
        }
    }
    // Neither an entry nor a table named the window: plain Ctrl+V, without PRIMARY.
    return WithSelection(CtrlV(false));
}

PasteKey ReadPasteKey(const ProfileStore& profile, const std::string& settings_path, const WindowClass& window) {
    // Names rejects every table entry too when both names are empty, so this always yields Ctrl+V.
    if (window.name.empty() && window.instance.empty()) return ChoosePasteKey(window, {});
    return ChoosePasteKey(window, profile.GetSection(settings_path, kPasteSection));
}

}  // namespace parlomo
