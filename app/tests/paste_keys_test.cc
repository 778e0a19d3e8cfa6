// The paste key by the focused window's class: the built-in terminal table, the [paste]
// section overriding and extending it, and malformed entries skipped with a log line.
#include "app/shell/paste_keys.h"
#include "app/shell/text_delivery.h"
#include "app/text/tests/log_capture.h"
#include "platform/profile_store.h"
#include "platform/text_codec.h"
#include "platform/x11/fakes/fake_clipboard.h"
#include "platform/x11/fakes/fake_key_synthesizer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace parlomo {
namespace {

// Keys takes the modifiers in the order control, shift, alt, super and then the key name, so
// Keys(false, true, false, false, "Insert") is Shift+Insert.
KeyCombination Keys(bool control, bool shift, bool alt, bool super, std::string key) {
    return KeyCombination{control, shift, alt, super, std::move(key)};
}
const KeyCombination kCtrlV = Keys(true, false, false, false, "v");
const KeyCombination kCtrlShiftV = Keys(true, true, false, false, "v");
const KeyCombination kShiftInsert = Keys(false, true, false, false, "Insert");

// One row of the choice table gives the focused window's class pair, the [paste] entries in file
// order, the expected keys and PRIMARY flag, and how many entries must be logged as ignored.
struct ChoiceCase {
    const char* name;
    WindowClass window;
    std::vector<std::u16string> entries;
    KeyCombination keys;
    bool primary;
    int warnings;  // log lines about ignored entries
};

// With this, gtest names a failing case by its name instead of dumping its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class PasteKeyChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PasteKeyChoiceTest, ChoosesTheKeysOfTheClass) {
    const ChoiceCase& c = GetParam();
    testing::LogCapture log;
    // The choice runs while the LogCapture is alive, so its warnings are collected for the count
    // below.
    const PasteKey chosen = ChoosePasteKey(c.window, c.entries);
    // Each field of the chosen combination is streamed, so a mismatch shows which modifier or key
    // differs.
    EXPECT_EQ(chosen.keys, c.keys) << "key " << chosen.keys.key << " ctrl " << chosen.keys.control << " shift "
                                   << chosen.keys.shift << " alt " << chosen.keys.alt << " super "
                                   << chosen.keys.super;
    EXPECT_EQ(chosen.primary_selection, c.primary);
    int ignored = 0;
    // Only warnings that contain both "[paste] entry" and "ignored" are counted, so other warnings
    // during the choice leave the tally unchanged.
    for (const std::string& line : log.At(google::GLOG_WARNING))
        if (line.find("[paste] entry") != std::string::npos && line.find("ignored") != std::string::npos) ++ignored;
    EXPECT_EQ(ignored, c.warnings);
}

// The rows show that class matching ignores case ("KONSOLE" picks konsole) and may hit either
// field ("emacs" matches the first). In malformed_skipped, eight entries are rejected, one per
// warning: no '=', no class, no keys, an unknown modifier, an empty key, a repeated modifier, two
// keys and a non-ASCII key. The ninth entry, Emacs=shift+Insert, is accepted, giving Shift+Insert
// with PRIMARY.
INSTANTIATE_TEST_SUITE_P(
    Table, PasteKeyChoiceTest,
    ::testing::Values(
        ChoiceCase{"qt_editor", {"text_window", "Text_window"}, {}, kCtrlV, false, 0},
        ChoiceCase{"no_focus", {}, {}, kCtrlV, false, 0},
        ChoiceCase{"gnome_terminal", {"gnome-terminal-server", "Gnome-terminal"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"konsole", {"konsole", "konsole"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"xfce4_terminal", {"xfce4-terminal", "Xfce4-terminal"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"alacritty", {"Alacritty", "Alacritty"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"kitty", {"kitty", "kitty"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"st_by_instance", {"st", "st-256color"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"wezterm", {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm"}, {}, kCtrlShiftV, false, 0},
        ChoiceCase{"xterm", {"xterm", "XTerm"}, {}, kShiftInsert, true, 0},
        ChoiceCase{"urxvt", {"urxvt", "URxvt"}, {}, kShiftInsert, true, 0},
        // The user's table wins over the built-in one, and extends it.
        ChoiceCase{"entry_overrides_builtin", {"konsole", "konsole"}, {u"KONSOLE=ctrl+v"}, kCtrlV, false, 0},
        ChoiceCase{"entry_extends", {"emacs", "Emacs"}, {u"Emacs=ctrl+y"}, Keys(true, false, false, false, "y"),
                   false, 0},
        ChoiceCase{"entry_matches_instance", {"emacs", "Emacs"}, {u"emacs=alt+super+F2"},
                   Keys(false, false, true, true, "F2"), false, 0},
        ChoiceCase{"entry_shift_insert_sets_primary", {"myterm", "MyTerm"}, {u"myterm = 'Shift + Insert'"},
                   kShiftInsert, true, 0},
        ChoiceCase{"first_entry_wins", {"emacs", "Emacs"}, {u"Emacs=ctrl+y", u"Emacs=ctrl+v"},
                   Keys(true, false, false, false, "y"), false, 0},
        ChoiceCase{"other_class_entry", {"xterm", "XTerm"}, {u"Emacs=ctrl+y"}, kShiftInsert, true, 0},
        // Malformed entries are skipped, each with a log line, and the search goes on.
        ChoiceCase{"malformed_skipped",
                   {"emacs", "Emacs"},
                   {u"Emacs", u"=ctrl+y", u"Emacs=", u"Emacs=hyper+y", u"Emacs=ctrl+", u"Emacs=ctrl+ctrl+y",
                    u"Emacs=ctrl+y+z", u"Emacs=ctrl+\u00e9", u"Emacs=shift+Insert"},
                   kShiftInsert, true, 8},
        ChoiceCase{"malformed_falls_back", {"xterm", "XTerm"}, {u"XTerm=ctrl++v"}, kShiftInsert, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A nullopt in keys means the text must be rejected.
struct ParseCase {
    const char16_t* text;
    std::optional<KeyCombination> keys;
};

// Modifier names ignore case ("Control"), spaces around '+' are trimmed, and exactly one
// non-modifier key is needed. A repeated modifier, an unknown one, an empty part or a space inside
// a part makes the text invalid.
TEST(ParseKeyCombinationTest, ReadsModifiersAndOneKey) {
    const ParseCase cases[] = {
        {u"ctrl+v", kCtrlV},
        {u"Control+V", kCtrlV},
        {u" ctrl + shift + v ", kCtrlShiftV},
        {u"shift+Insert", kShiftInsert},
        {u"Insert", Keys(false, false, false, false, "Insert")},
        {u"alt+super+F2", Keys(false, false, true, true, "F2")},
        {u"", std::nullopt},
        {u"ctrl", std::nullopt},
        {u"shift+Alt", std::nullopt},
        {u"ctrl+", std::nullopt},
        {u"+v", std::nullopt},
        {u"meta+v", std::nullopt},
        {u"shift+shift+v", std::nullopt},
        {u"ctrl+v w", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        // The UTF-16 input is converted to UTF-8 for the trace, so a failure names the text that
        // caused it.
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(ParseKeyCombination(c.text), c.keys);
    }
}

// The delivery reads [paste] afresh at every paste from the real settings file, and puts
// the text in the PRIMARY selection too only where the keys read it.
TEST(TextDeliveryPasteKeyTest, FollowsTheSettingsFileAtEveryPaste) {
    // The settings file does not exist yet, so the first two pastes fall back to the built-in
    // table.
    testsupport::TempDir dir;
    const std::string settings = (dir / "custom.ini").string();
    auto profile = MakeProfileStore();
    fakes::FakeClipboard clipboard, primary;
    fakes::FakeKeySynthesizer keys;
    TextDelivery delivery(&clipboard, &keys, &primary, profile.get(), settings);

    // The first paste (xterm) sends Shift+Insert and writes PRIMARY. The second (Qt editor) sends
    // Ctrl+V. The file is then written under "[Paste]", which shows that the section name ignores
    // case, and the third paste to xterm sends the user's Ctrl+Shift+V.
    keys.set_focused({"xterm", "XTerm"});
    delivery.Paste(u"one");
    keys.set_focused({"text_window", "Text_window"});
    delivery.Paste(u"two");
    testsupport::WriteFile(settings, "[Paste]\nxterm=ctrl+shift+v\n");
    keys.set_focused({"xterm", "XTerm"});
    delivery.Paste(u"three");

    const std::vector<KeyCombination> expected{kShiftInsert, kCtrlV, kCtrlShiftV};
    EXPECT_EQ(keys.sent(), expected);
    // The clipboard keeps the latest text. PRIMARY still holds "one" from a single write, because
    // the override for the third paste no longer uses Shift+Insert.
    EXPECT_EQ(clipboard.text(), u"three");
    EXPECT_EQ(primary.text(), u"one");
    EXPECT_EQ(primary.writes(), 1);
}

}  // namespace
}  // namespace parlomo
