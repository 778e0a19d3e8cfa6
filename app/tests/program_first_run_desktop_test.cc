// The first start after installation with the real program on a private X server, with a
// private config folder for the log-on entry: the first-run dialog instead of the main
// window, clicked with the real mouse, and what each way of leaving it does.
#include "app/tests/program_desktop_fixture.h"
#include "platform/posix/xdg_auto_start.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/temp_dir.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace parlomo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::RunPumping;
using parlomo::x11::testing::Xdotool;
using Geometry = ProgramFolder::Geometry;

// Where things sit (res/FirstBoot.xml, res/main.xml; the screen of the private X server).
constexpr int kFirstBootWidth = 460, kFirstBootHeight = 240;
const std::string kFirstBootSize = "460x240";
constexpr Spot kCloseBox{426, 26}, kAutoStartChoice{230, 165}, kNowOpen{230, 206};
const std::string kMainWindowSize = "227x56";
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
constexpr char kLanguage[] = "en_US";

// The X windows of `pid`, shown or not, as "WIDTHxHEIGHT" (the main window is shown once
// and hidden at once, so only its size tells that it exists).
std::vector<std::string> AllWindowSizes(int pid) {
    std::string ids;
    std::vector<std::string> sizes;
    if (RunPumping({"xdotool", "search", "--pid", std::to_string(pid)}, &ids) != 0) return sizes;
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        std::string shell;
        if (id.empty() || RunPumping({"xdotool", "getwindowgeometry", "--shell", id}, &shell) != 0) continue;
        std::string width, height;
        std::istringstream values(shell);
        for (std::string line; std::getline(values, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = line.substr(6);
            if (line.rfind("HEIGHT=", 0) == 0) height = line.substr(7);
        }
        sizes.push_back(width + "x" + height);
    }
    return sizes;
}

bool HasWindowOfSize(int pid, const std::string& size) {
    for (const std::string& s : AllWindowSizes(pid))
        if (s == size) return true;
    return false;
}

// Asks the window the way a window manager's close button does (WM_DELETE_WINDOW).
bool RequestClose(const std::string& window_id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(window_id));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

class FirstRunTest : public ProgramDesktopTest {
protected:
    void SetUp() override {
        folder_.AddEnvironment("XDG_CONFIG_HOME=" + (config_.path() / "config").string());
        service_ = std::make_unique<testsupport::ScriptedSpeechService>();
        ASSERT_TRUE(service_->listening()) << "port 2225 stayed busy";
    }

    fs::path Entry() const { return config_.path() / "config" / "autostart" / "ZoviroZovedovovu.desktop"; }
    std::string Settings() const { return testsupport::ReadFile(folder_.settings()); }

    // Starts the program for its first run; the first-run dialog as X shows it.
    std::optional<Geometry> StartFirstRun() {
        folder_.WriteSettings("[startup]\nstartup=1\n[language]\nlanguage=24\n");
        pid_ = folder_.Start().pid();
        return ProgramFolder::WaitForVisibleWindow(pid_, kFirstBootSize, 15s);
    }
    // Whether the main window of the program started last announced its language (its
    // window exists then) from command index `from` on.
    bool MainWindowStarted(size_t from) {
        return service_->WaitForCommand([](const std::string& c) { return c == kLanguage; }, from, 20s) >= 0;
    }
    bool Hidden(int pid, const std::string& size) {
        return PumpUntil([&] {
            for (const std::string& shown : ProgramFolder::VisibleWindowSizes(pid))
                if (shown == size) return false;
            return true;
        });
    }
    bool LanguageAnnounced() const {
        for (const std::string& c : service_->Commands())
            if (c == kLanguage) return true;
        return false;
    }
    // A later start goes straight to the main window: no dialog, no "already running".
    void ExpectAnOrdinaryStart() {
        const size_t before = service_->Commands().size();
        const size_t index = folder_.ProgramCount();
        const int next = folder_.Start().pid();
        EXPECT_TRUE(MainWindowStarted(before)) << "no main window without a click\n" << folder_.Output(index);
        EXPECT_TRUE(HasWindowOfSize(next, kMainWindowSize));
        EXPECT_FALSE(HasWindowOfSize(next, kFirstBootSize)) << "the dialog is shown once per installation";
        EXPECT_EQ(folder_.Messages(), std::vector<std::string>{}) << "no message, no second instance";
    }

    testsupport::TempDir config_;
};

TEST_F(FirstRunTest, NowOpenStartsTheProgramAndRegistersTheEntry) {
    std::optional<Geometry> dialog = StartFirstRun();
    ASSERT_TRUE(dialog) << "no first-run dialog\n" << folder_.Output(0);
    EXPECT_EQ(dialog->x, (kScreenWidth - kFirstBootWidth) / 2) << "centred";
    EXPECT_EQ(dialog->y, (kScreenHeight - kFirstBootHeight) / 2);
    // The flag is cleared while the dialog still waits.
    EXPECT_TRUE(PumpUntil([&] { return Settings().find("startup=0") != std::string::npos; })) << Settings();
    EXPECT_FALSE(LanguageAnnounced()) << "the main window waits for the dialog";
    EXPECT_FALSE(HasWindowOfSize(pid_, kMainWindowSize));

    ClickAt(*dialog, kNowOpen);
    EXPECT_TRUE(MainWindowStarted(0)) << folder_.Output(0);
    EXPECT_TRUE(PumpUntil([&] { return HasWindowOfSize(pid_, kMainWindowSize); })) << "no main window";
    // The dialog closes after registering, so once it is gone the entry is there.
    ASSERT_TRUE(Hidden(pid_, kFirstBootSize)) << "the dialog stays";
    ASSERT_TRUE(fs::exists(Entry())) << "no log-on entry";
    const std::string exec = DesktopExecArgument((BinFolder() / "parlomo").string()).value_or("?");
    EXPECT_NE(testsupport::ReadFile(Entry()).find("\nExec=" + exec + " -auto\n"), std::string::npos)
        << testsupport::ReadFile(Entry());

    EXPECT_EQ(folder_.Program(0).stop(), 0) << "ends normally when asked to";
    ExpectAnOrdinaryStart();
}

TEST_F(FirstRunTest, SwitchedOffNowOpenRegistersNothing) {
    std::optional<Geometry> dialog = StartFirstRun();
    ASSERT_TRUE(dialog) << "no first-run dialog\n" << folder_.Output(0);
    ClickAt(*dialog, kAutoStartChoice);
    ClickAt(*dialog, kNowOpen);
    EXPECT_TRUE(MainWindowStarted(0)) << folder_.Output(0);
    ASSERT_TRUE(Hidden(pid_, kFirstBootSize)) << "the dialog stays";
    EXPECT_FALSE(fs::exists(Entry())) << "switched off, yet registered";
    EXPECT_FALSE(fs::exists(Entry().parent_path())) << "nothing was written at all";
}

TEST_F(FirstRunTest, LeavingTheDialogEndsTheProgramNormally) {
    const struct {
        const char* name;
        bool close_box;  // else the desktop asks the window to close
    } cases[] = {{"its close box", true}, {"the desktop's close request", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t index = folder_.ProgramCount();
        std::optional<Geometry> dialog = StartFirstRun();
        ASSERT_TRUE(dialog) << "no first-run dialog\n" << folder_.Output(index);
        if (c.close_box) {
            ClickAt(*dialog, kCloseBox);
        } else {
            std::string ids;
            ASSERT_EQ(RunPumping({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids), 0);
            std::istringstream lines(ids);
            std::string id;
            ASSERT_TRUE(std::getline(lines, id)) << "no window to close";
            ASSERT_TRUE(RequestClose(id));
        }
        EXPECT_EQ(folder_.Program(index).wait(20s), 0) << folder_.Output(index);
        EXPECT_FALSE(LanguageAnnounced()) << "no main window was created";
        EXPECT_FALSE(fs::exists(Entry()));
        EXPECT_NE(Settings().find("startup=0"), std::string::npos) << Settings();
    }
    // The lock went with it, and the flag stays cleared.
    ExpectAnOrdinaryStart();
}

}  // namespace
}  // namespace parlomo::testing
