// The real program on a private X server: real key events through xdotool, a real editor
// window holding the focus, the real clipboard, and on 127.0.0.1:2225 either the real
// speech service (started by the program through runj.sh) or a scripted stand-in.
#include "app/recognition/stop_reply.h"
#include "app/shell/application.h"
#include "app/shell/main_window.h"
#include "app/tests/program_desktop_fixture.h"
#include "platform/text_codec.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <Qt>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace parlomo::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::kSpeechServicePort;
using testsupport::ScriptedSpeechService;
using testsupport::WaitForPortFree;
using parlomo::x11::testing::PumpFor;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::RunPumping;
using parlomo::x11::testing::TextWindow;
using parlomo::x11::testing::Xdotool;

TEST_F(ProgramDesktopTest, DictationPastesRecognizedTextIntoTheFocusedWindow) {
    ASSERT_TRUE(WaitForPortFree(kSpeechServicePort, 120s)) << "port 2225 stayed busy";
    // The service plays this recording as its microphone from each start, in real time.
    std::chrono::milliseconds hold{};
    ASSERT_NO_FATAL_FAILURE(SpeakAsMicrophone("please call me tomorrow morning", &hold));
    folder_.WriteSettings("[language]\nlanguage=24\n");  // en_US: the service has an English model
    TextWindow editor;
    // What the user had copied before is theirs again once the editor has the words.
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard"}, nullptr, "copied before"), 0);
    pid_ = folder_.Start().pid();
    ASSERT_TRUE(folder_.WaitForWindow(pid_)) << "the program shows no window";
    ASSERT_TRUE(PumpUntil([] { return testsupport::TcpPortOpen(kSpeechServicePort); }, 15s))
        << "runj.sh did not start the speech service";
    // The program announced its language before the service was listening (it does not
    // wait for the launcher); the press's own start carries the code.
    Xdotool({"key", "ctrl+backslash"});
    ASSERT_TRUE(folder_.WaitForTitle(pid_, Utf8(kHoldKeyMessage)));
    ASSERT_TRUE(PumpUntil([&] { return folder_.SpeechServiceLog().find("start en_US") != std::string::npos; }))
        << "the press never reached the service:\n"
        << folder_.SpeechServiceLog() << "\nprogram output:\n"
        << folder_.Output(0);
    PumpFor(hold);
    Xdotool({"key", "ctrl+slash"});
    ASSERT_TRUE(PumpUntil([&] { return !editor.Text().empty(); }, 30s))
        << "nothing arrived; speech service log:\n"
        << folder_.SpeechServiceLog();
    PumpFor(300ms);  // a second paste would show by now
    const std::string text = editor.Text();
    EXPECT_NE(text.find("call"), std::string::npos) << text;
    EXPECT_NE(text.find("tomorrow"), std::string::npos) << text;
    EXPECT_TRUE(PumpUntil([] { return ClipboardText() == "copied before"; }))
        << "the clipboard holds: " << ClipboardText();
    EXPECT_TRUE(folder_.WaitForTitle(pid_, text)) << "the status line shows the text";
    EXPECT_TRUE(editor.Received(Qt::Key_V, int(Qt::ControlModifier))) << "pasted with exactly Ctrl+V";
    EXPECT_FALSE(editor.Received(Qt::Key_Backslash, int(Qt::ControlModifier)));
    EXPECT_FALSE(editor.Received(Qt::Key_Slash, int(Qt::ControlModifier)));
    folder_.StopSpeechService();
}

TEST_F(ProgramDesktopTest, TranslationPressPastesTheSpanishTranslation) {
    // The real speech service hears an English sentence; the real web services translate it
    // with Apertium; the focused window receives the Spanish.
    ASSERT_TRUE(WaitForPortFree(kSpeechServicePort, 120s)) << "port 2225 stayed busy";
    ASSERT_TRUE(WaitForPortFree(kWebServicesPort, 120s)) << "port 2226 stayed busy";
    std::chrono::milliseconds hold{};
    ASSERT_NO_FATAL_FAILURE(SpeakAsMicrophone("please call me tomorrow morning", &hold));
    // en_US into Spanish; the clipboard not kept, so that it shows what was pasted
    folder_.WriteSettings("[language]\nlanguage=24\n[translate]\ntarget=7\n[clipboard]\nkeep=0\n");
    TextWindow editor;
    pid_ = folder_.Start().pid();
    ASSERT_TRUE(folder_.WaitForWindow(pid_)) << "the program shows no window";
    ASSERT_TRUE(PumpUntil([] { return testsupport::TcpPortOpen(kSpeechServicePort) &&
                                      testsupport::TcpPortOpen(kWebServicesPort); }, 15s))
        << "runj.sh did not start the services:\n" << folder_.Output(0);
    Xdotool({"key", "ctrl+1"});
    ASSERT_TRUE(folder_.WaitForTitle(pid_, Utf8(kHoldKeyMessage)));
    ASSERT_TRUE(PumpUntil([&] { return folder_.SpeechServiceLog().find("start en_US") != std::string::npos; }))
        << folder_.SpeechServiceLog();
    PumpFor(hold);
    Xdotool({"key", "ctrl+2"});
    ASSERT_TRUE(PumpUntil([&] { return !editor.Text().empty(); }, 60s))
        << "nothing arrived; speech service log:\n" << folder_.SpeechServiceLog();
    PumpFor(300ms);
    const std::string text = editor.Text();
    EXPECT_NE(text.find("llamarme"), std::string::npos) << text;  // "call me"
    EXPECT_EQ(text.find("tomorrow"), std::string::npos) << "the English was pasted: " << text;
    EXPECT_EQ(ClipboardText(), text);
    folder_.StopSpeechService();
}

TEST_F(ProgramDesktopTest, ReleaseWithinTheSameSecondIsTooFast) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    size_t before = service_->Commands().size();
    WaitForSecondOffset(50ms);
    Xdotool({"key", "ctrl+backslash", "ctrl+slash"});
    EXPECT_TRUE(folder_.WaitForTitle(pid_, Utf8(kTooFastMessage)));
    ASSERT_GE(service_->WaitForCommand([](const std::string& c) { return c == "stop_quick"; }, before), 0);
    PumpFor(200ms);
    EXPECT_EQ(CommandsFrom(before), (std::vector<std::string>{"start|af_ZA", "stop_quick"}))
        << "a too-fast release sends no stop";
}

TEST_F(ProgramDesktopTest, RepliesOneAndZeroShowTheirMessages) {
    std::vector<std::string> replies = {"1", "0"};
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    service_->SetStopScript([&replies](const std::string& token, const std::string&) -> std::optional<std::string> {
        if (token == "0" || replies.empty()) return std::nullopt;  // the start-up stop
        std::string reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    });
    const struct {
        const char16_t* message;
    } cases[] = {{kTimedOutMessage}, {kNothingHeardMessage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.message));
        size_t before = service_->Commands().size();
        const auto pressed_at = std::time(nullptr);
        HeldPress();
        int stop = service_->WaitForCommand([](const std::string& c) { return StartsWith(c, "stop|"); }, before);
        ASSERT_GE(stop, 0);
        const std::string command = service_->Commands()[static_cast<size_t>(stop)];
        const std::string token = command.substr(5, command.rfind('|') - 5);
        EXPECT_GE(std::stoll(token), static_cast<long long>(pressed_at)) << command;
        EXPECT_LE(std::stoll(token), static_cast<long long>(pressed_at) + 2) << command;
        EXPECT_EQ(command, "stop|" + token + "|af_ZA");
        EXPECT_TRUE(folder_.WaitForTitle(pid_, Utf8(c.message)));
    }
}

TEST_F(ProgramDesktopTest, ReplyToAnOlderPressIsDropped) {
    TextWindow editor;
    // The clipboard not kept, so that it shows what was pasted.
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService("[clipboard]\nkeep=0\n"));
    std::atomic<bool> stale{true};
    service_->SetStopScript([&stale](const std::string& token, const std::string&) -> std::optional<std::string> {
        if (token == "0") return std::nullopt;
        long long answered = std::stoll(token) - (stale ? 1 : 0);
        std::string text = stale ? "stale words" : "fresh words";
        return R"({"token":")" + std::to_string(answered) + R"(","text":")" + text + R"("})";
    });
    int handled = service_->StopsHandled();
    HeldPress();
    ASSERT_TRUE(PumpUntil([&] { return service_->StopsHandled() > handled; }));
    PumpFor(1500ms);
    EXPECT_EQ(editor.Text(), "") << "the older press's text was pasted";
    EXPECT_EQ(ClipboardText().find("stale"), std::string::npos);
    EXPECT_TRUE(folder_.WaitForTitle(pid_, Utf8(kUnreadableReplyMessage))) << "a reply naming another press is told";

    // The same way with the current token delivers: the drop above was the token's doing.
    stale = false;
    HeldPress();
    ASSERT_TRUE(PumpUntil([&] { return editor.Text() == "fresh words"; }, 15s)) << editor.Text();
    EXPECT_EQ(ClipboardText(), "fresh words");
}

TEST_F(ProgramDesktopTest, AStopAnsweredAfterTenSecondsStillDelivers) {
    // A long recording takes the service a while to recognize after "stop".
    TextWindow editor;
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    auto reply = testsupport::ReplyWithText("slow words");
    service_->SetStopScript([reply](const std::string& token, const std::string& code) -> std::optional<std::string> {
        if (token == "0") return std::nullopt;
        std::this_thread::sleep_for(12s);
        return reply(token, code);
    });
    HeldPress();
    ASSERT_TRUE(PumpUntil([&] { return editor.Text() == "slow words"; }, 60s)) << editor.Text();
    EXPECT_TRUE(folder_.WaitForTitle(pid_, "slow words"));
}

TEST_F(ProgramDesktopTest, Ctrl0ShowsTheBatteryMessage) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    size_t before = service_->Commands().size();
    Xdotool({"key", "ctrl+0"});
    // 113 characters at 11 px do not fit 1024 pixels: the line is cut to 84 characters.
    const std::string shown = Utf8(kBatteryLowMessage).substr(0, 81) + "...";
    EXPECT_TRUE(folder_.WaitForTitle(pid_, shown));
    PumpFor(200ms);
    EXPECT_EQ(CommandsFrom(before), std::vector<std::string>{}) << "the battery warning talks to no service";
}

TEST_F(ProgramDesktopTest, SecondInstanceSaysSoAndExits) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    int status = folder_.RunToEnd(20s);
    EXPECT_NE(status, -1) << "the second instance did not exit";
    EXPECT_NE(status, 0);
    EXPECT_TRUE(folder_.WaitForMessage(Utf8(kAlreadyRunningMessage)));
    // The launcher runs detached and may write its line after the program has ended.
    EXPECT_TRUE(PumpUntil([&] {
        return folder_.Output(1).find("runj.sh: the speech service is already running") != std::string::npos;
    })) << "the second start still runs the launcher first:\n"
        << folder_.Output(1);
    EXPECT_FALSE(folder_.WindowNames(pid_).empty()) << "the first instance keeps running";
}

TEST_F(ProgramDesktopTest, MenuOptionOpensTheMenuOfTheRunningProgram) {
    // Where the desktop shows no tray icon (as here), a start with --menu reaches the menu.
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    ASSERT_TRUE(ProgramFolder::VisibleWindowSizes(pid_).empty()) << "the program starts hidden";
    int status = folder_.RunToEnd(20s, {"--menu"});
    EXPECT_EQ(status, 0) << folder_.Output(1);
    EXPECT_TRUE(PumpUntil([&] {
        std::vector<std::string> shown = ProgramFolder::VisibleWindowSizes(pid_);
        return std::find(shown.begin(), shown.end(), "230x312") != shown.end();
    })) << "the running program shows no menu";
    EXPECT_EQ(folder_.Messages(), std::vector<std::string>{}) << "no second-instance message";
}

TEST_F(ProgramDesktopTest, TerminationSignalClosesTheProgramNormally) {
    service_ = std::make_unique<ScriptedSpeechService>();
    ASSERT_TRUE(service_->listening()) << "port 2225 stayed busy";
    testsupport::ChildProcess& program = folder_.Start();
    ASSERT_TRUE(folder_.WaitForWindow(program.pid())) << "the program shows no window";
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(20s), 0) << folder_.Output(0);
    // Information lines are buffered; only the normal exit path writes them out.
    std::string log = testsupport::ReadFile(folder_.path() / "log" / "parlomo.INFO");
    EXPECT_NE(log.find("开始启动"), std::string::npos) << log;
    EXPECT_EQ(folder_.Output(0).find("SIGTERM received"), std::string::npos) << folder_.Output(0);
}

TEST_F(ProgramDesktopTest, AMainWindowThatCannotBeCreatedEndsTheProgram) {
    service_ = std::make_unique<ScriptedSpeechService>();
    ASSERT_TRUE(service_->listening()) << "port 2225 stayed busy";
    // A damaged installation: the main window's layout does not parse.
    std::filesystem::remove(folder_.path() / "res");
    std::filesystem::create_directory(folder_.path() / "res");
    testsupport::WriteFile(folder_.path() / "res" / "main.xml", "<Window><Text name=\"voice_text\"");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int status = folder_.RunToEnd(20s);
        EXPECT_NE(status, -1) << "the program kept running without a window";
        EXPECT_NE(status, 0);
    }
    // The second run met no instance lock left behind: it failed the same way.
    const std::vector<std::string> messages = folder_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string& message : messages) EXPECT_TRUE(StartsWith(message, Utf8(kNoMainWindowMessage))) << message;
}

TEST_F(ProgramDesktopTest, WithoutItsProgramFolderTheProgramStartsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding /proc from the program needs a mount namespace (root)";
    // No /proc: the program cannot read its own path. A runj.sh in the current folder and on
    // PATH must not be taken for its own.
    const std::filesystem::path marker = folder_.path() / "impostor-ran";
    const std::filesystem::path impostor = folder_.path() / "runj.sh";
    std::filesystem::remove(impostor);
    testsupport::WriteFile(impostor, "#!/bin/sh\ntouch " + marker.string() + "\n");
    std::filesystem::permissions(impostor, std::filesystem::perms::owner_all);
    const std::string program = (BinFolder() / "parlomo").string();
    testsupport::ChildProcess child(
        {"unshare", "--mount", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"",
         program},
        {"PARLOMO_PROGRAM_DIR=", "PARLOMO_MESSAGE_LOG=" + (folder_.path() / "messages.txt").string(),
         "PATH=" + folder_.path().string() + ":/usr/bin:/bin", "QT_QPA_PLATFORM=xcb"},
        (folder_.path() / "no-folder.out").string(), folder_.path().string());
    int status = child.wait(20s);
    EXPECT_NE(status, -1) << "the program did not end";
    EXPECT_NE(status, 0);
    EXPECT_EQ(folder_.Messages(), std::vector<std::string>{Utf8(kNoProgramFolderMessage)})
        << testsupport::ReadFile(folder_.path() / "no-folder.out");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a runj.sh that is not the program's own was run";
}

TEST_F(ProgramDesktopTest, MissingLauncherSaysSoAndExits) {
    ProgramFolder broken(/*with_launcher=*/false);
    int status = broken.RunToEnd(20s);
    EXPECT_NE(status, -1) << "the program did not exit";
    EXPECT_NE(status, 0);
    EXPECT_EQ(broken.Messages(), std::vector<std::string>{Utf8(kServiceStartFailedMessage)});
}

}  // namespace
}  // namespace parlomo::testing
