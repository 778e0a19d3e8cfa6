// The menu of the real program on a private X server, reached with --menu as on a desktop
// without a tray: where it opens, each item's window clicked with the real mouse, and what
// those windows store in custom.ini.
#include "app/tests/program_desktop_fixture.h"
#include "app/text/translate_dlg.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace parlomo::testing {
namespace {

using namespace std::chrono_literals;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::Xdotool;
using Geometry = ProgramFolder::Geometry;

// Where the items and buttons sit in their windows (the layouts in res/).
constexpr char kMenuSize[] = "230x312";
constexpr Spot kLanguageItem{115, 49}, kTranslationItem{115, 83}, kCustomItem{115, 117}, kExitItem{115, 287};
constexpr char kLanguageMenuSize[] = "900x640";
constexpr Spot kLanguageMenuClose{855, 23};
constexpr char kTranslateSize[] = "840x200";
// The rows spread over the window while the one-row source tab shows, and sit at the top
// once the four-row target tab does.
constexpr Spot kTargetButton{496, 50}, kSaveBesideSources{778, 50};
constexpr Spot kSpanishTarget{52, 114}, kSaveBesideTargets{778, 27};
constexpr char kCustomSize[] = "720x420";
constexpr Spot kFileKind{259, 25}, kCommandWord{228, 61}, kTarget{506, 61}, kAdd{160, 97}, kCustomClose{668, 25};

class MenuTest : public ProgramDesktopTest {
protected:
    // Opens the menu of the running program as a later `parlomo --menu` does, with the
    // mouse at `cursor`.
    std::optional<Geometry> OpenMenu(Spot cursor = {500, 600}) {
        Xdotool({"mousemove", std::to_string(cursor.x), std::to_string(cursor.y)});
        EXPECT_EQ(folder_.RunToEnd(20s, {"--menu"}), 0);
        return ProgramFolder::WaitForVisibleWindow(pid_, kMenuSize);
    }
    bool Hidden(const std::string& size) {
        return PumpUntil([&] {
            for (const std::string& shown : ProgramFolder::VisibleWindowSizes(pid_))
                if (shown == size) return false;
            return true;
        });
    }
    std::string Settings() const { return testsupport::ReadFile(folder_.settings()); }
};

TEST_F(MenuTest, OpensAboveTheCursorAndEachItemOpensItsWindow) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService("[language]\nlanguage=24\n"));  // en_US
    std::optional<Geometry> menu = OpenMenu({500, 600});
    ASSERT_TRUE(menu) << "no menu";
    EXPECT_EQ(menu->x, 500);
    EXPECT_EQ(menu->y + menu->height, 600) << "the menu ends at the cursor";

    // The language menu.
    ClickAt(*menu, kLanguageItem);
    std::optional<Geometry> languages = ProgramFolder::WaitForVisibleWindow(pid_, kLanguageMenuSize);
    ASSERT_TRUE(languages) << "no language menu";
    EXPECT_TRUE(Hidden(kMenuSize)) << "the menu stays open under its window";
    ClickAt(*languages, kLanguageMenuClose);
    ASSERT_TRUE(Hidden(kLanguageMenuSize));

    // The translation window: equal languages are refused with the message, then Spanish
    // is chosen and saved.
    menu = OpenMenu();
    ASSERT_TRUE(menu);
    ClickAt(*menu, kTranslationItem);
    std::optional<Geometry> translate = ProgramFolder::WaitForVisibleWindow(pid_, kTranslateSize);
    ASSERT_TRUE(translate) << "no translation window";
    ClickAt(*translate, kSaveBesideSources);
    EXPECT_TRUE(folder_.WaitForMessage(Utf8(kSameLanguageMessage)));
    EXPECT_TRUE(ProgramFolder::WaitForVisibleWindow(pid_, kTranslateSize, 1s)) << "the window stays";
    EXPECT_EQ(Settings().find("target="), std::string::npos) << Settings();
    ClickAt(*translate, kTargetButton);
    ClickAt(*translate, kSpanishTarget);
    ClickAt(*translate, kSaveBesideTargets);
    ASSERT_TRUE(Hidden(kTranslateSize)) << "the window stays after a save";
    EXPECT_NE(Settings().find("target=7"), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("source=0"), std::string::npos) << Settings();

    // The custom command window: a Chinese word typed in is stored escaped under [file].
    menu = OpenMenu();
    ASSERT_TRUE(menu);
    ClickAt(*menu, kCustomItem);
    std::optional<Geometry> custom = ProgramFolder::WaitForVisibleWindow(pid_, kCustomSize);
    ASSERT_TRUE(custom) << "no custom command window";
    ClickAt(*custom, kFileKind);
    ClickAt(*custom, kCommandWord);
    ASSERT_NO_FATAL_FAILURE(PasteText("计算器"));
    ClickAt(*custom, kTarget);
    Xdotool({"type", "/usr/bin/true"});
    ClickAt(*custom, kAdd);
    EXPECT_TRUE(PumpUntil([&] { return Settings().find("\\u8ba1\\u7b97\\u5668=/usr/bin/true") != std::string::npos; }))
        << Settings();
    ClickAt(*custom, kCustomClose);
    ASSERT_TRUE(Hidden(kCustomSize));

    // Exit ends the program normally.
    menu = OpenMenu();
    ASSERT_TRUE(menu);
    ClickAt(*menu, kExitItem);
    EXPECT_EQ(folder_.Program(0).wait(20s), 0) << folder_.Output(0);
    // The lock went with it: the next start is the running instance, not a second one.
    const int next = folder_.Start().pid();
    EXPECT_TRUE(folder_.WaitForWindow(next)) << folder_.Output(folder_.ProgramCount() - 1);
    EXPECT_EQ(folder_.Messages(), std::vector<std::string>{Utf8(kSameLanguageMessage)}) << "no second-instance message";
}

}  // namespace
}  // namespace parlomo::testing
