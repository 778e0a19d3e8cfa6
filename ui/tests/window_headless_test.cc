// Window logic without any Qt application: nothing is drawn, everything else works.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"
#include "ui/file_dialogs.h"
#include "ui/manual_timer_service.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/tray_icon.h"
#include "ui/tests/test_window.h"

namespace ui {
namespace {

using test_support::TestWindow;

// Each test gets a fresh temporary resource folder and a window created from it; dir is declared
// before window, so the folder is destroyed after the window. SetUp asserts that Create succeeded
// and prints GetCreateError on failure, so test bodies can use the controls directly.
class HeadlessWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::PrepareResources(dir);
        // The dialog style is what makes the window visible without a ShowWindow call, as the
        // first test checks.
        ASSERT_TRUE(window.Create(nullptr, u"", UI_WNDSTYLE_DIALOG, 0)) << window.GetCreateError();
    }
    testsupport::TempDir dir;
    TestWindow window;
};

// By the time InitWindow runs, the layout's controls must already exist. A headless window has no
// widget and gets a 300 by 200 rect at the origin.
TEST_F(HeadlessWindow, CreateBuildsTheControlsBeforeInitWindow) {
    EXPECT_EQ(window.init_calls, 1);
    EXPECT_TRUE(window.init_saw_voice_text);
    EXPECT_EQ(window.GetWidget(), nullptr);  // nothing drawn
    EXPECT_EQ(window.GetWindowRect(), (Rect{0, 0, 300, 200}));
    EXPECT_TRUE(window.IsWindowVisible());  // the dialog style carries the visible bit
    // A second Create on the same object fails whatever its arguments, and InitWindow is not run
    // again.
    EXPECT_FALSE(window.Create(nullptr, u"", 0, 0));  // only once
    EXPECT_EQ(window.init_calls, 1);
}

// With nothing bound, activating a control ends in OnClick with that control's name, and clicks
// keep the order of activation.
TEST_F(HeadlessWindow, AClickReachesOnClickWithTheControlsName) {
    window.FindControl(u"PopWnd")->Activate();
    window.FindControl<CButtonUI>(u"close")->Activate();
    EXPECT_EQ(window.clicks, (std::vector<std::u16string>{u"PopWnd", u"close"}));
}

// Bindings match by notification type alone or by type plus control name. A named binding wins
// over a type-only one, a bound click no longer reaches OnClick, and types with no binding are
// dropped.
TEST_F(HeadlessWindow, TheNotifyMapRoutesByTypeAndName) {
    std::vector<std::string> log;
    // record builds a handler that logs who handled a message and its type, so the expected log
    // shows which binding won.
    auto record = [&log](const char* who) {
        return [&log, who](TNotifyUI& msg) { log.push_back(std::string(who) + ":" + msg.sType); };
    };
    window.BindNotify("selectchanged", record("any-select"));
    window.BindNotify("itemclick", record("any-item"));
    window.BindNotify("killfocus", record("any-focus"));
    window.BindNotify("killfocus", u"title", record("title-focus"));
    window.BindNotify("click", u"PopWnd", record("pop-click"));

    // The click on "second" has no binding, so it reaches OnClick; the selectchanged that follows
    // goes to the type-only binding.
    window.FindControl<COptionUI>(u"second")->Activate();  // click -> OnClick, then selectchanged
    auto* list = window.FindControl<CListUI>(u"CustomList");
    list->AddRow({u"music", u"website", u"http://127.0.0.1/"});
    // Only "any-item" is logged here; the unbound itemselect leaves no trace.
    list->ClickItem(0);  // itemselect is not bound: dropped; itemclick bound
    CPaintManagerUI& pm = window.GetPaintManager();
    // Both a type-only and a named killfocus binding match "title", yet only "title-focus" is
    // logged, so the named one runs instead of the other.
    pm.SendNotify(window.FindControl(u"title"), kNotifyKillFocus);       // named binding first
    pm.SendNotify(window.FindControl(u"voice_text"), kNotifyKillFocus);  // falls to "any"
    // Unlike the previous test, "PopWnd" now has a named click binding, so it appears in the log
    // and not in clicks.
    window.FindControl(u"PopWnd")->Activate();                           // bound: OnClick not called

    EXPECT_EQ(log, (std::vector<std::string>{"any-select:selectchanged", "any-item:itemclick",
                                             "title-focus:killfocus", "any-focus:killfocus", "pop-click:click"}));
    // Only the option's click reached OnClick.
    EXPECT_EQ(window.clicks, (std::vector<std::u16string>{u"second"}));
}

TEST_F(HeadlessWindow, TimersFireByIdUntilKilled) {
    auto timers = std::make_unique<ManualTimerService>();
    ManualTimerService* clock = timers.get();
    // The window owns the service from here on; the raw clock pointer stays usable because the
    // window keeps it alive.
    window.SetTimerService(std::move(timers));

    // With kill_on_fire false, OnTimer records the id and leaves the timer running.
    window.kill_on_fire = false;
    window.SetTimer(17, 1000);
    window.SetTimer(18, 4000);
    window.SetTimer(19, 500);
    // Timer 19 is killed before its first due time at 500, so it never appears in timers.
    window.KillTimer(19);
    EXPECT_TRUE(window.IsTimerActive(17));
    EXPECT_FALSE(window.IsTimerActive(19));

    // Timer 17 is due at exactly t = 1000, so 999 ms fire nothing and the next 1 ms fires it.
    clock->Advance(999);
    EXPECT_TRUE(window.timers.empty());
    clock->Advance(1);
    EXPECT_EQ(window.timers, (std::vector<std::uint32_t>{17}));
    // Restarting at t = 1000 moves the next firing to 2000, which is why 999 ms again fire
    // nothing.
    window.SetTimer(17, 1000);  // restarts the period from now (t = 1000)
    clock->Advance(999);
    EXPECT_EQ(window.timers.size(), 1u);
    clock->Advance(1);
    EXPECT_EQ(window.timers, (std::vector<std::uint32_t>{17, 17}));

    window.kill_on_fire = true;  // as the status hide timers do: one-shot in effect
    // The clock moves from 2000 to 12000. Timer 17 fires at 3000 and timer 18 at 4000 (started at
    // 0 with 4000), in due-time order. Each is killed in its OnTimer, so the rest of the 10000 ms
    // adds nothing.
    clock->Advance(10000);
    EXPECT_EQ(window.timers, (std::vector<std::uint32_t>{17, 17, 17, 18}));
    EXPECT_FALSE(window.IsTimerActive(17));
    EXPECT_FALSE(window.IsTimerActive(18));

    // The window's HandleMessage saw each firing as WM_TIMER before OnTimer ran.
    int timer_messages = 0;
    for (const auto& m : window.messages) timer_messages += m.message == WM_TIMER;
    // Four firings in all: three of 17 and one of 18.
    EXPECT_EQ(timer_messages, 4);
}

TEST_F(HeadlessWindow, GeometryFollowsTheCallsWithoutADisplay) {
    // This sets the work area to 1280 by 1000 and the cursor to (5, 6), with no real screen.
    SetHeadlessScreen(Rect{0, 0, 1280, 1000}, Point{5, 6});
    // Centering the 300 by 200 window: left = (1280 - 300) / 2 = 490, top = (1000 - 200) / 2 =
    // 400.
    window.CenterWindow();
    EXPECT_EQ(window.GetWindowRect(), (Rect{490, 400, 790, 600}));
    // SWP_NOMOVE keeps the corner at (490, 400) while the size becomes 623 by 56, giving right
    // 1113 and bottom 456.
    window.SetWindowPos(ZOrder::TopMost, 0, 0, 623, 56, SWP_NOMOVE | SWP_NOACTIVATE);
    EXPECT_EQ(window.GetWindowRect(), (Rect{490, 400, 1113, 456}));
    EXPECT_TRUE(window.IsTopMost());
    // SWP_NOSIZE keeps 623 by 56 at the new corner. The right edge, 1676, lies past the 1280 work
    // area: the position is not clamped.
    window.SetWindowPos(ZOrder::Keep, 1053, 944, 0, 0, SWP_NOSIZE);
    EXPECT_EQ(window.GetWindowRect(), (Rect{1053, 944, 1676, 1000}));
    window.ShowWindow(false);
    EXPECT_FALSE(window.IsWindowVisible());
    // SWP_SHOWWINDOW makes the hidden window visible again without moving or sizing it, and
    // NotTopMost clears the topmost flag.
    window.SetWindowPos(ZOrder::NotTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_FALSE(window.IsTopMost());
    EXPECT_EQ(GetWorkAreaSize(), (Size{1280, 1000}));
    EXPECT_EQ(GetCursorPos(), (Point{5, 6}));
}

// Without a Qt event loop, ShowModal returns -1 at once instead of blocking.
TEST_F(HeadlessWindow, ModalRunNeedsAnEventLoop) {
    EXPECT_EQ(window.ShowModal(), -1);
}

TEST_F(HeadlessWindow, TrayRightClickArrivesAsTheCallbackMessage) {
    TrayIcon tray;
    tray.SetOwner(&window, 1124, 1124);
    // The 200-unit tool tip is cut to kTrayToolTipMax, 127 UTF-16 units.
    tray.Show(u"res\\logo.png", std::u16string(200, u'x'));
    EXPECT_TRUE(tray.IsShown());
    EXPECT_EQ(tray.GetToolTip().size(), 127u);
    // There is no QApplication here, so no Qt icon exists even though IsShown is true.
    EXPECT_EQ(tray.GetQtIcon(), nullptr);
    // The event goes to the owner as its callback message: wParam carries the id, and lParam
    // carries the mouse message (0x204 is WM_RBUTTONDOWN's value).
    tray.DeliverMouseEvent(WM_RBUTTONDOWN);
    ASSERT_FALSE(window.messages.empty());
    const WindowMessage& m = window.messages.back();
    EXPECT_EQ(m.message, 1124u);
    EXPECT_EQ(m.wParam, 1124u);
    EXPECT_EQ(m.lParam, 0x204);
    tray.Hide();
    EXPECT_FALSE(tray.IsShown());
    EXPECT_FALSE(TrayIcon::IsSystemTrayAvailable());
}

TEST(HeadlessCreate, AMissingOrBrokenLayoutFailsWithItsCause) {
    testsupport::TempDir dir;
    test_support::PrepareResources(dir, "<Window>\n<VerticalLayout>\n<Bogus/></VerticalLayout></Window>");
    TestWindow broken;
    EXPECT_FALSE(broken.Create(nullptr, u"", 0, 0));
    EXPECT_NE(broken.GetCreateError().find("line 3: unknown element <Bogus>"), std::string::npos)
        << broken.GetCreateError();
    // When Create fails, InitWindow is never run and no control can be found.
    EXPECT_EQ(broken.init_calls, 0);
    EXPECT_EQ(broken.FindControl(u"root"), nullptr);

    TestWindow missing;
    // skin_file names a file that is not in the resource folder; the error must mention that file.
    missing.skin_file = u"res/absent.xml";
    EXPECT_FALSE(missing.Create(nullptr, u"", 0, 0));
    EXPECT_NE(missing.GetCreateError().find("absent.xml"), std::string::npos);
}

TEST(HeadlessMessageBox, TestModeAppendsEachTextToTheLog) {
    testsupport::TempDir dir;
    const auto log = dir / "messages.txt";
    // The environment variable switches MessageBox into test mode. The ASSERT stops the test if it
    // cannot be set, since the later checks depend on it.
    ASSERT_EQ(setenv("PARLOMO_MESSAGE_LOG", log.c_str(), 1), 0);
    EXPECT_EQ(MessageBox(nullptr, u"You have already run this software", u""), IDOK);
    EXPECT_EQ(MessageBox(nullptr, u"\u53cd\u9988\u6210\u529f", u"caption"), IDOK);
    // The variable is unset before the file is read, so the last call must not append to it.
    unsetenv("PARLOMO_MESSAGE_LOG");
    // Only the texts are logged, one per line, not the caption; non-ASCII text is written as its
    // UTF-8 encoding.
    EXPECT_EQ(testsupport::ReadFile(log), "You have already run this software\n\xe5\x8f\x8d\xe9\xa6\x88\xe6\x88\x90\xe5\x8a\x9f\n");
    // Without the log and without a display it must not block either.
    EXPECT_EQ(MessageBox(nullptr, u"nobody sees this", u""), IDOK);
}

// A question is answered yes only when someone said yes: the test-mode answer, or a user;
// with no display to ask on, the answer is no.
TEST(HeadlessMessageBox, AQuestionIsYesOnlyWhenAnsweredYes) {
    testsupport::TempDir dir;
    const auto log = dir / "messages.txt";
    ASSERT_EQ(setenv("PARLOMO_MESSAGE_LOG", log.c_str(), 1), 0);
    struct Case {
        const char* answer;  // PARLOMO_MESSAGE_ANSWER, null for unset
        int expected;
    };
    // Only the exact lowercase "yes" gives IDYES: "YES" and an unset answer both give IDNO.
    for (const Case& c : {Case{"yes", IDYES}, Case{"no", IDNO}, Case{"YES", IDNO}, Case{nullptr, IDNO}}) {
        if (c.answer) {
            ASSERT_EQ(setenv("PARLOMO_MESSAGE_ANSWER", c.answer, 1), 0);
        } else {
            unsetenv("PARLOMO_MESSAGE_ANSWER");
        }
        EXPECT_EQ(AskYesNo(nullptr, u"Install version 2.5 now?", u"Parlomo"), c.expected)
            << (c.answer ? c.answer : "(unset)");
    }
    unsetenv("PARLOMO_MESSAGE_ANSWER");
    unsetenv("PARLOMO_MESSAGE_LOG");
    std::string asked;
    // All four questions were logged, whatever the answer to each.
    for (int i = 0; i < 4; ++i) asked += "Install version 2.5 now?\n";
    EXPECT_EQ(testsupport::ReadFile(log), asked) << "every question is in the log, whatever the answer";
    // With neither variable set and no display, the answer is IDNO, and the call does not block.
    EXPECT_EQ(AskYesNo(nullptr, u"nobody sees this", u""), IDNO);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(HeadlessPickers, TestModeAnswersAndCancelsWithoutShowingAnything) {
    // The pick result is given as UTF-8 and comes back from OpenFileDialog as the same path in
    // UTF-16.
    ASSERT_EQ(setenv("PARLOMO_PICK_RESULT", "/tmp/\xe8\xae\xa1.exe", 1), 0);
    EXPECT_EQ(OpenFileDialog(nullptr, {{u"Exe file(*.exe)", u"*.exe"}}, u"D:\\Program Files"),
              std::optional<std::u16string>(u"/tmp/\u8ba1.exe"));
    // An empty pick result means the user cancelled, so the picker returns nullopt.
    ASSERT_EQ(setenv("PARLOMO_PICK_RESULT", "", 1), 0);
    EXPECT_EQ(BrowseForFolder(nullptr, u"Select the current directory"), std::nullopt);
    unsetenv("PARLOMO_PICK_RESULT");
    // With the variable unset and no display, nothing is chosen and nothing blocks.
    EXPECT_EQ(BrowseForFolder(nullptr, u"no display: nothing chosen"), std::nullopt);
}

}  // namespace
}  // namespace ui
