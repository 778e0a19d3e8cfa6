// The real program's status line at the caret of a real Qt editor that tells a private
// accessibility bus where its caret is; in the bottom-right corner when the program knows no
// bus, and when the keyboard focus is on a window that tells the bus nothing (a terminal).
#include "app/shell/main_window.h"
#include "app/tests/program_desktop_fixture.h"
#include "platform/atspi/tests/accessibility_bus.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace parlomo::testing {
namespace {

using namespace std::chrono_literals;
using parlomo::atspi::testing::AccessibilityBus;
using parlomo::x11::testing::FocusWindowNamed;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::RunPumping;
using parlomo::x11::testing::Xdotool;
using Geometry = ProgramFolder::Geometry;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The editor says where its cursor box is, the bus where a character's box is: the two
// differ by a few pixels, far less than a line of the editor's 16-point text.
constexpr int kTolerance = 6;

// The caret as the editor itself reports it: its column and the bottom of its line.
struct EditorCaret {
    int x = 0, bottom = 0;
};

// The editor of the accessibility suites (caret_window beside this program) on `bus`.
class CaretWindow {
public:
    CaretWindow(const AccessibilityBus& bus, const std::string& text, int caret) {
        std::vector<std::string> env = bus.Environment();
        env.push_back("QT_QPA_PLATFORM=xcb");
        process_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(BinFolder() / "caret_window").string(), "--text", text, "--caret",
                                     std::to_string(caret), "--caret-file", (dir_ / "caret.txt").string()},
            env, (dir_ / "out.txt").string());
        EXPECT_TRUE(PumpUntil([&] { return Read("out.txt").find("ready") != std::string::npos; }, 30s))
            << "caret_window did not start: " << Read("out.txt");
        EXPECT_TRUE(FocusWindowNamed("Parlomo caret window"));
    }
    std::optional<EditorCaret> Caret() const {
        std::istringstream fields(Read("caret.txt"));
        int top = 0;
        EditorCaret caret;
        if (!(fields >> caret.x >> top >> caret.bottom)) return std::nullopt;
        return caret;
    }

private:
    std::string Read(const std::string& name) const {
        std::error_code ec;
        return std::filesystem::exists(dir_ / name, ec) ? testsupport::ReadFile(dir_ / name) : "";
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

std::string Describe(const std::optional<Geometry>& g) {
    if (!g) return "no status line";
    return g->size() + "+" + std::to_string(g->x) + "+" + std::to_string(g->y);
}

class ProgramCaretTest : public ProgramDesktopTest {
protected:
    // Presses the dictation key and lets it go at once; the status line's place while the
    // key was down (the release shows a message of its own in the same place).
    std::optional<Geometry> StatusLineOfAPress() {
        Xdotool({"key", "ctrl+backslash"});
        std::optional<Geometry> shown;
        PumpUntil([&] {
            if (!ProgramFolder::WaitForTitle(pid_, Utf8(kHoldKeyMessage), 1s)) return false;
            for (const Geometry& g : ProgramFolder::VisibleWindows(pid_))
                if (g.height == kStatusLineHeight) shown = g;
            return shown.has_value();
        }, 30s);
        Xdotool({"key", "ctrl+slash"});
        return shown;
    }

    AccessibilityBus bus_;
};

bool AtCorner(const std::optional<Geometry>& g) {
    return g && g->x + g->width == kScreenWidth && g->y + g->height == kScreenHeight;
}

TEST_F(ProgramCaretTest, StatusLineAppearsAtTheCaretOfTheFocusedText) {
    CaretWindow editor(bus_, "dictation goes\nright here", 9);
    const std::optional<EditorCaret> caret = editor.Caret();
    ASSERT_TRUE(caret) << "the editor did not say where its caret is";
    // The program on the editor's session bus, as on a desktop where a screen reader or
    // another assistive program turned the editor's accessibility on.
    folder_.AddEnvironment("DBUS_SESSION_BUS_ADDRESS=" + bus_.address());
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    ASSERT_TRUE(FocusWindowNamed("Parlomo caret window"));

    // The program's locator learns the caret on a thread of its own, and a press answers
    // from what it knows by then: a press that came too early for it goes to the corner and
    // the next one is made. Each press is a whole one, so none of them is left open.
    auto at_caret = [&](const std::optional<Geometry>& g) {
        return g && std::abs(g->x - caret->x) <= kTolerance && std::abs(g->y - caret->bottom) <= kTolerance;
    };
    std::optional<Geometry> shown;
    int presses = 0;
    const bool placed = PumpUntil([&] {
        ++presses;
        shown = StatusLineOfAPress();
        return at_caret(shown);
    }, 90s);
    RecordProperty("presses", presses);
    EXPECT_TRUE(placed) << "after " << presses << " presses the status line is at " << Describe(shown)
                        << ", the caret at " << caret->x << "," << caret->bottom;
    EXPECT_FALSE(AtCorner(shown));
}

TEST_F(ProgramCaretTest, StatusLineGoesToTheCornerWhenTheProgramKnowsNoBus) {
    CaretWindow editor(bus_, "a caret only the bus knows", 3);
    // Empty is as unset; the program's runtime folder holds no bus either.
    folder_.AddEnvironment("DBUS_SESSION_BUS_ADDRESS=");
    folder_.AddEnvironment("AT_SPI_BUS_ADDRESS=");
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    const std::optional<Geometry> shown = StatusLineOfAPress();
    EXPECT_TRUE(AtCorner(shown)) << "the status line is at " << Describe(shown);
}

TEST_F(ProgramCaretTest, StatusLineGoesToTheCornerWhenTheFocusIsOnATerminal) {
    CaretWindow editor(bus_, "the caret stays here", 5);
    folder_.AddEnvironment("DBUS_SESSION_BUS_ADDRESS=" + bus_.address());
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    // The terminal tells the bus nothing: the editor's caret is no longer where text goes.
    testsupport::TempDir dir;
    testsupport::ChildProcess terminal({"xterm", "-T", "caret test terminal"}, {}, (dir / "xterm.out").string());
    ASSERT_TRUE(FocusWindowNamed("caret test terminal"));
    const std::optional<Geometry> shown = StatusLineOfAPress();
    EXPECT_TRUE(AtCorner(shown)) << "the status line is at " << Describe(shown);
}

}  // namespace
}  // namespace parlomo::testing
