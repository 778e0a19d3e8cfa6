// Where the words of a press go, and what the user is told when they go nowhere, with the
// real program on a private X server against the scripted speech service: the focus moved
// to another window while the stop was held, a service that vanished or answered badly,
// and Exit while the service holds a stop unanswered.
#include "app/recognition/stop_reply.h"
#include "app/shell/application.h"
#include "app/shell/main_window.h"
#include "app/tests/program_desktop_fixture.h"
#include "app/tests/recording_xterm.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <Qt>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parlomo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::RecordedKey;
using parlomo::x11::testing::RecordingXterm;
using parlomo::x11::testing::TextWindow;
using parlomo::x11::testing::Xdotool;

constexpr char kMenuSize[] = "230x312";
constexpr Spot kExitItem{115, 287};

// Holds the service's answer to a press's stop until released; shared with the script, so
// that a script still waiting when the test ends finds it alive (the test releases it).
class Gate {
public:
    void Release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Releases the gate when the test ends, however it ends: the service's thread must not
// stay blocked in it while the fixture waits for that thread.
struct GateReleaser {
    std::shared_ptr<Gate> gate;
    ~GateReleaser() { gate->Release(); }
};

bool IsPressStop(const std::string& command) { return StartsWith(command, "stop|") && !StartsWith(command, "stop|0|"); }

// Keys that would have pasted into a window.
bool PasteKeyArrived(const TextWindow& window) {
    for (const RecordedKey& k : window.Keys())
        if (k.key == Qt::Key_V || k.key == Qt::Key_Insert) return true;
    return false;
}

TEST_F(ProgramDesktopTest, WordsForAWindowThatLostTheFocusWaitOnTheClipboard) {
    RecordingXterm window_a;  // has the keyboard focus when the key goes down
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    auto gate = std::make_shared<Gate>();
    GateReleaser releaser{gate};
    service_->SetStopScript([gate](const std::string& token, const std::string&) -> std::optional<std::string> {
        if (token == "0") return std::nullopt;  // the start-up stop
        gate->Wait();
        return R"({"token":")" + token + R"(","text":"meant for window A"})";
    });
    const size_t before = service_->Commands().size();
    HeldPress();
    ASSERT_GE(service_->WaitForCommand(IsPressStop, before), 0) << "no stop sent";

    // The stop is held: the user goes on working elsewhere.
    TextWindow window_b;  // takes the focus
    gate->Release();
    ASSERT_TRUE(folder_.WaitForTitle(pid_, Utf8(kWordsOnClipboardMessage), 60s))
        << "the windows are named: " << ::testing::PrintToString(ProgramFolder::WindowNames(pid_));
    EXPECT_EQ(ClipboardText(), "meant for window A");
    // The decision was taken before the message: no keys were sent to anyone.
    EXPECT_EQ(window_b.Text(), "");
    EXPECT_FALSE(PasteKeyArrived(window_b));
    EXPECT_EQ(window_a.Typed(), "");

    // Ended (which writes out the buffered log), the program left the words in no file, and
    // its log is its user's alone.
    folder_.Program(0).stop();
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_.path())) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        EXPECT_EQ(testsupport::ReadFile(entry.path()).find("meant for window A"), std::string::npos)
            << entry.path() << " holds the dictated words";
    }
    const fs::path log = folder_.path() / "log";
    ASSERT_TRUE(fs::is_directory(log));
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const fs::directory_entry& entry : fs::directory_iterator(log)) {
        if (entry.is_symlink()) continue;
        EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
    }
}

// Every way a stop can fail to bring words is told; none leaves the user with a silent wait.
TEST_F(ProgramDesktopTest, AStopThatBringsNoWordsIsTold) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // nullopt: the service closes without answering
        const char16_t* message;
    };
    // Neighbours differ in their message, so that each one is seen to come anew.
    const std::vector<Case> cases = {
        {"a cut reply", std::string(R"({"token":"1","te)"), kUnreadableReplyMessage},
        {"closed without an answer", std::nullopt, kServiceClosedMessage},
        {"not JSON", std::string("<html>busy</html>"), kUnreadableReplyMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->SetStopScript([&c](const std::string&, const std::string&) { return c.reply; });
        const size_t before = service_->Commands().size();
        HeldPress();
        ASSERT_GE(service_->WaitForCommand(IsPressStop, before), 0);
        EXPECT_TRUE(folder_.WaitForTitle(pid_, Utf8(c.message), 30s));
    }

    // The service dies while the key is held: the stop finds nothing to answer it.
    const size_t before = service_->Commands().size();
    WaitForSecondOffset(100ms);
    Xdotool({"key", "ctrl+backslash"});
    ASSERT_GE(service_->WaitForCommand([](const std::string& c) { return StartsWith(c, "start|"); }, before), 0);
    service_.reset();
    WaitForNextSecond(300ms);
    Xdotool({"key", "ctrl+slash"});
    EXPECT_TRUE(folder_.WaitForTitle(pid_, Utf8(kServiceDownMessage), 30s));
}

// Exit while the service holds a stop: the program ends without waiting for the answer
// (the client would wait up to two minutes for it) and leaves the lock to the next start.
TEST_F(ProgramDesktopTest, ExitDuringAHeldStopEndsTheProgramAndFreesTheLock) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    auto gate = std::make_shared<Gate>();
    GateReleaser releaser{gate};
    service_->SetStopScript([gate](const std::string& token, const std::string&) -> std::optional<std::string> {
        if (token == "0") return std::nullopt;
        gate->Wait();
        return std::nullopt;
    });
    const size_t before = service_->Commands().size();
    HeldPress();
    ASSERT_GE(service_->WaitForCommand(IsPressStop, before), 0);

    Xdotool({"mousemove", "500", "600"});
    ASSERT_EQ(folder_.RunToEnd(30s, {"--menu"}), 0);
    std::optional<ProgramFolder::Geometry> menu = ProgramFolder::WaitForVisibleWindow(pid_, kMenuSize);
    ASSERT_TRUE(menu) << "no menu";
    ClickAt(*menu, kExitItem);
    // A hang detector, far below the stop's own two-minute wait.
    EXPECT_EQ(folder_.Program(0).wait(40s), 0) << folder_.Output(0);

    const int next = folder_.Start().pid();
    EXPECT_TRUE(folder_.WaitForWindow(next)) << folder_.Output(folder_.ProgramCount() - 1);
    EXPECT_EQ(folder_.Messages(), std::vector<std::string>{}) << "the next start was told it already runs";
}

}  // namespace
}  // namespace parlomo::testing
