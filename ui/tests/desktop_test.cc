// Windows on a real X server (a private Xvfb): placement and a real mouse click.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"
#include "ui/tests/test_window.h"

namespace ui {
namespace {

using test_support::TestWindow;

// Fixture for the suite: one Xvfb server and one QApplication are built once in SetUpTestSuite and
// kept for every test in it, and each test gets its own TempDir.
class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb = new testsupport::XvfbServer();
        // Set before the QApplication is built, because Qt picks its platform plugin when the
        // application object is constructed; "xcb" selects the X11 plugin.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Static because QApplication keeps references to argc and argv for its whole life, so
        // locals would dangle after SetUpTestSuite returns.
        static int argc = 1;
        static char name[] = "ui_desktop_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // The application is deleted before the server, so Qt is torn down while the display it
        // uses still runs.
        delete app;
        delete xvfb;
    }
    // Lets Qt work until `done` or a 10 s bound.
    static bool PumpUntil(const std::function<bool()>& done) {
        // done() is checked again after the loop, so a condition that turned true during the last
        // 20 ms wait still counts as success.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) QTest::qWait(20);
        return done();
    }
    static testsupport::XvfbServer* xvfb;
    static QApplication* app;
    testsupport::TempDir dir;
};

testsupport::XvfbServer* Desktop::xvfb = nullptr;
QApplication* Desktop::app = nullptr;

TEST_F(Desktop, AWindowShowsWhereItIsPutAndTakesRealClicks) {
    test_support::PrepareResources(dir);
    TestWindow window;
    ASSERT_TRUE(window.Create(nullptr, u"Parlomo test", 0, WS_EX_TOOLWINDOW)) << window.GetCreateError();
    window.SetWindowPos(ZOrder::TopMost, 100, 120, 400, 260, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    QWidget* top = window.GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    EXPECT_EQ(top->geometry(), QRect(100, 120, 400, 260));

    // The X server sees the window at that place.
    std::string info = testsupport::RunAndCapture({"xwininfo", "-name", "Parlomo test"});
    EXPECT_NE(info.find("Absolute upper-left X:  100"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  120"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;

    auto* pop = top->findChild<QPushButton*>("PopWnd");
    ASSERT_NE(pop, nullptr);
    // mapToGlobal gives screen coordinates, which xdotool needs; the button's centre keeps the
    // pointer clear of its edges.
    QPoint at = pop->mapToGlobal(pop->rect().center());
    testsupport::RunAndCapture({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    // The click travels through the X server, so Qt's loop has to run before OnClick can record
    // it.
    EXPECT_TRUE(PumpUntil([&] { return !window.clicks.empty(); }));
    EXPECT_EQ(window.clicks, (std::vector<std::u16string>{u"PopWnd"}));

    window.ShowWindow(false);
    // Hiding is waited for too, since the unmap also goes through the X server.
    EXPECT_TRUE(PumpUntil([&] { return !top->isVisible(); }));
}

}  // namespace
}  // namespace ui
