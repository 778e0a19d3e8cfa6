// The caret locator against a real Qt editor on a private accessibility bus under Xvfb: it
// finds the caret of the focused text whether the text had the focus before it started or
// got it later, follows the caret's moves, and says nothing once the keyboard focus went to
// a window that tells the bus nothing, or when no bus can be reached at all.
#include "platform/atspi/atspi_caret_locator.h"
#include "platform/atspi/tests/accessibility_bus.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

// Xlib's macros (Status, Bool) break Qt's headers: after them.
#include "platform/atspi/focused_window_process.h"
#include "platform/x11/x_display.h"

namespace parlomo::atspi::testing {
namespace {

using namespace std::chrono_literals;
using parlomo::x11::testing::RunPumping;
using parlomo::x11::testing::Xdotool;

// The editor's own caret and the one the bus reports come from the same layout, but one is
// the cursor's box (the line's height) and the other a character's (the font's height over
// the baseline): they differ by a few pixels, far less than a line of 16-point text.
constexpr int kTolerance = 6;

std::string Describe(const std::optional<ScreenCaret>& caret) {
    if (!caret) return "no caret";
    return std::to_string(caret->x) + "," + std::to_string(caret->top) + "-" + std::to_string(caret->bottom);
}

bool Near(const std::optional<ScreenCaret>& a, const std::optional<ScreenCaret>& b) {
    return a && b && std::abs(a->x - b->x) <= kTolerance && std::abs(a->top - b->top) <= kTolerance &&
           std::abs(a->bottom - b->bottom) <= kTolerance;
}

// As the desktop fixture's, with the cause for the test's report.
::testing::AssertionResult FocusWindowNamed(const std::string& title) {
    if (parlomo::x11::testing::FocusWindowNamed(title)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window \"" << title << "\" did not get the keyboard focus";
}

// The caret window (caret_window beside this program) on `bus`, focused once constructed.
class CaretWindow {
public:
    CaretWindow(const AccessibilityBus& bus, const std::string& text, int caret) {
        const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/caret_window";
        std::vector<std::string> env = bus.Environment();
        env.push_back("QT_QPA_PLATFORM=xcb");
        process_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{program, "--text", text, "--caret", std::to_string(caret), "--caret-file",
                                     (dir_ / "caret.txt").string()},
            env, (dir_ / "out.txt").string());
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Printed().find("ready") != std::string::npos; }, 30s))
            << "caret_window did not start: " << Printed();
        EXPECT_TRUE(FocusWindowNamed("Parlomo caret window"));
    }

    // Where the window says its caret is now.
    std::optional<ScreenCaret> Caret() const {
        std::error_code ec;
        if (!std::filesystem::exists(dir_ / "caret.txt", ec)) return std::nullopt;
        std::istringstream fields(testsupport::ReadFile(dir_ / "caret.txt"));
        ScreenCaret caret;
        if (!(fields >> caret.x >> caret.top >> caret.bottom)) return std::nullopt;
        return caret;
    }
    void Close() { process_->stop(); }
    int pid() const { return process_->pid(); }

private:
    std::string Printed() const {
        std::error_code ec;
        return std::filesystem::exists(dir_ / "out.txt", ec) ? testsupport::ReadFile(dir_ / "out.txt") : "";
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

// Waits until the locator reports the caret the window reports (both may still be moving).
::testing::AssertionResult LocatesWindowCaret(CaretLocator& locator, const CaretWindow& window) {
    std::optional<ScreenCaret> located;
    const bool met = testsupport::WaitUntil([&] {
        located = locator.Current();
        return Near(located, window.Caret());
    }, 30s);
    if (met) return ::testing::AssertionSuccess();
    std::ostringstream why;
    why << "the locator says " << Describe(located) << ", the window says " << Describe(window.Caret());
    return ::testing::AssertionFailure() << why.str();
}

class AtspiCaretLocatorTest : public ::testing::Test {
protected:
    AccessibilityBus bus_;
    testsupport::ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", bus_.address()};
    testsupport::ScopedEnv a11y_{"AT_SPI_BUS_ADDRESS", std::nullopt};
};

TEST_F(AtspiCaretLocatorTest, FollowsTheCaretOfATextFocusedBeforeItStarted) {
    CaretWindow window(bus_, "first line\nthe second line", 4);
    std::unique_ptr<CaretLocator> locator = CreateAtspiCaretLocator();
    EXPECT_TRUE(LocatesWindowCaret(*locator, window));

    // Each key moves the caret somewhere else: the end of the text (no character at the
    // caret), a line further up, the start of a line, an empty last line.
    struct Move {
        const char* keys;
        const char* where;
    };
    const Move moves[] = {
        {"ctrl+End", "the end of the text"},
        {"Up", "the line above"},
        {"Home", "the start of the line"},
        {"Down End", "the end of the last line"},
        {"Return", "a new empty line at the end"},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.where);
        const std::optional<ScreenCaret> before = window.Caret();
        std::istringstream keys(move.keys);
        for (std::string key; keys >> key;) Xdotool({"key", key});
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !Near(window.Caret(), before); }))
            << "the caret did not move from " << Describe(before);
        EXPECT_TRUE(LocatesWindowCaret(*locator, window));
    }
}

TEST_F(AtspiCaretLocatorTest, FindsATextFocusedAfterItStarted) {
    std::unique_ptr<CaretLocator> locator = CreateAtspiCaretLocator();
    CaretWindow window(bus_, "dictated words go here", 9);
    EXPECT_TRUE(LocatesWindowCaret(*locator, window));
}

TEST_F(AtspiCaretLocatorTest, SaysNothingOnceTheFocusIsOnAWindowThatTellsNothing) {
    CaretWindow window(bus_, "some text", 2);
    std::unique_ptr<CaretLocator> locator = CreateAtspiCaretLocator();
    ASSERT_TRUE(LocatesWindowCaret(*locator, window));

    // A terminal sends the bus no word about the focus it takes.
    testsupport::TempDir dir;
    testsupport::ChildProcess terminal({"xterm", "-T", "caret test terminal"}, {}, (dir / "xterm.out").string());
    ASSERT_TRUE(FocusWindowNamed("caret test terminal"));
    std::optional<ScreenCaret> located;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !(located = locator->Current()); }, 30s))
        << "the caret of the text focused before is still reported: " << Describe(located);

    // Back on the editor, its caret counts again; once the editor is gone, nothing does.
    ASSERT_TRUE(FocusWindowNamed("Parlomo caret window"));
    EXPECT_TRUE(LocatesWindowCaret(*locator, window));
    window.Close();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !(located = locator->Current()); }, 30s))
        << "the caret of a closed window is still reported: " << Describe(located);
}

TEST_F(AtspiCaretLocatorTest, SaysNothingWithoutABusToAsk) {
    CaretWindow window(bus_, "a caret the bus knows", 5);
    {
        // The same desktop, but this process knows no bus.
        testsupport::TempDir runtime;
        testsupport::ScopedEnv no_session("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        testsupport::ScopedEnv no_runtime_bus("XDG_RUNTIME_DIR", runtime.path().string());
        std::unique_ptr<CaretLocator> locator = CreateAtspiCaretLocator();
        EXPECT_FALSE(locator->Current().has_value());
    }
    // And where the bus is known the very same caret is found.
    std::unique_ptr<CaretLocator> locator = CreateAtspiCaretLocator();
    EXPECT_TRUE(LocatesWindowCaret(*locator, window));
}

// The focus check's own reading: the process of the window with the keyboard focus, whether
// the focus is on a toolkit's inner window or on a terminal.
TEST_F(AtspiCaretLocatorTest, TellsTheProcessOfTheFocusedWindow) {
    std::string error;
    x11::DisplayPtr display = x11::OpenDisplay(&error);
    ASSERT_TRUE(display) << error;
    CaretWindow window(bus_, "some text", 2);
    EXPECT_EQ(ReadFocusedWindowProcess(display.get()), window.pid());

    testsupport::TempDir dir;
    testsupport::ChildProcess terminal({"xterm", "-T", "caret test terminal"}, {}, (dir / "xterm.out").string());
    ASSERT_TRUE(FocusWindowNamed("caret test terminal"));
    EXPECT_EQ(ReadFocusedWindowProcess(display.get()), terminal.pid());
}

}  // namespace
}  // namespace parlomo::atspi::testing
