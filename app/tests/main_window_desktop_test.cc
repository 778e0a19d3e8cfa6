// The main window in this process on a private X server, with the real clipboard, key
// synthesis and voice-key grab, talking to a scripted speech service on 127.0.0.1:2225:
// the language menu, the replies "1" and "0", and the chosen language after a restart of
// the real program.
#include "app/recognition/lan_menu_dlg.h"
#include "app/recognition/speech_service_client.h"
#include "app/recognition/stop_reply.h"
#include "app/shell/main_window.h"
#include "app/tests/program_under_test.h"
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/posix/file_profile_store.h"
#include "platform/program_paths.h"
#include "platform/voice_key_grab.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/scripted_speech_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "ui/paint_manager.h"
#include "ui/window_impl_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace parlomo::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedSpeechService;
using parlomo::x11::testing::PumpFor;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::TextWindow;
using parlomo::x11::testing::Xdotool;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(MainWindowDesktopTest, LanguageMenuRepliesAndRestart) {
    ScriptedSpeechService service;
    ASSERT_TRUE(service.listening()) << "port 2225 stayed busy";
    std::mutex replies_mutex;
    std::deque<std::string> replies = {"1", "0"};
    service.SetStopScript([&](const std::string& token, const std::string&) -> std::optional<std::string> {
        std::lock_guard lock(replies_mutex);
        if (token == "0" || replies.empty()) return std::nullopt;  // the start-up stop
        std::string reply = replies.front();
        replies.pop_front();
        return reply;
    });

    ProgramFolder folder;
    folder.WriteSettings("[language]\nlanguage=24\n");
    ASSERT_EQ(setenv(kProgramDirVariable, folder.path().c_str(), 1), 0);
    ui::CPaintManagerUI::SetResourcePath(PARLOMO_APP_SOURCE_DIR);

    FileProfileStore profile;
    std::unique_ptr<Clipboard> clipboard = CreateClipboard();
    std::unique_ptr<KeySynthesizer> keys = CreateKeySynthesizer();
    std::unique_ptr<VoiceKeyGrab> grab = CreateVoiceKeyGrab();
    SpeechServiceClient speech;
    MainWindowServices services;
    services.profile = &profile;
    services.clipboard = clipboard.get();
    services.keys = keys.get();
    services.voice_keys = grab.get();
    services.speech = &speech;
    auto window = std::make_unique<CZoviroZovedovovuDlg>(services);
    ASSERT_TRUE(window->Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME, ui::WS_EX_TOOLWINDOW | ui::WS_EX_TOPMOST))
        << window->GetCreateError();
    window->ShowWindow(false, false);
    ASSERT_GE(service.WaitForCommand([](const std::string& c) { return c == "en_US"; }), 0)
        << "the stored language is announced at start";

    // Choosing a language sends its bare code and stores it.
    {
        CLanMenuDlg menu(*window);
        ASSERT_TRUE(menu.Create(window.get(), u"", ui::UI_WNDSTYLE_DIALOG, 0)) << menu.GetCreateError();
        size_t before = service.Commands().size();
        ASSERT_TRUE(menu.FindControl(u"cmn_Hans_CN")->Activate());
        EXPECT_GE(service.WaitForCommand([](const std::string& c) { return c == "cmn_Hans_CN"; }, before), 0);
        EXPECT_EQ(profile.GetInt(SettingsPath(), u"language", u"language", -1), 118);
        EXPECT_EQ(profile.GetInt(SettingsPath(), u"translate", u"source", -1), 118);
        ASSERT_TRUE(menu.FindControl(u"close")->Activate());
    }

    // The next presses carry it; the replies "1" and "0" show their messages, which stay for
    // their own time however long the stop took, and end Idle.
    const char16_t* messages[] = {kTimedOutMessage, kNothingHeardMessage};
    for (const char16_t* message : messages) {
        size_t before = service.Commands().size();
        WaitForSecondOffset(100ms);
        Xdotool({"key", "ctrl+backslash"});
        ASSERT_TRUE(PumpUntil([&] { return window->GetRecordState() == RecordState::Recording; }));
        EXPECT_GE(service.WaitForCommand([](const std::string& c) { return c == "start|cmn_Hans_CN"; }, before), 0);
        WaitForNextSecond(300ms);
        Xdotool({"key", "ctrl+slash"});
        int stop = -1;
        ASSERT_TRUE(PumpUntil([&] {
            stop = service.WaitForCommand([](const std::string& c) { return StartsWith(c, "stop|"); }, before, 0ms);
            return stop >= 0;
        }));
        EXPECT_EQ(service.Commands()[static_cast<size_t>(stop)],
                  "stop|" + std::to_string(window->GetPressToken()) + "|cmn_Hans_CN");
        EXPECT_TRUE(PumpUntil([&] { return window->GetStatusText() == message; }));
        EXPECT_EQ(window->GetRecordState(), RecordState::Idle);
        EXPECT_TRUE(window->IsWindowVisible());
        EXPECT_FALSE(window->IsTimerActive(kProcessingHideTimer)) << "the wait's timer would hide the message early";
        EXPECT_TRUE(window->IsTimerActive(kStatusHideTimer));
    }
    window.reset();  // gives the voice keys back for the program started next

    // The real program started from the same folder announces the stored language and
    // carries it in its own start-up exchanges.
    size_t before = service.Commands().size();
    int pid = folder.Start().pid();
    ASSERT_GE(service.WaitForCommand([](const std::string& c) { return c == "cmn_Hans_CN"; }, before, 15s), 0);
    PumpUntil([&] { return service.Commands().size() >= before + 3; }, 2s);
    std::vector<std::string> after = service.Commands();
    after.erase(after.begin(), after.begin() + static_cast<long>(before));
    EXPECT_EQ(std::count(after.begin(), after.end(), "start|cmn_Hans_CN"), 1);
    for (const std::string& c : after) EXPECT_NE(c.find("cmn_Hans_CN"), std::string::npos) << c;
    EXPECT_NE(testsupport::ReadFile(folder.settings()).find("language=118"), std::string::npos);
    EXPECT_TRUE(ProgramFolder::WaitForWindow(pid));
    unsetenv(kProgramDirVariable);
}

TEST(MainWindowDesktopTest, APressRightAfterAReplyKeepsItsRecording) {
    // The reply to the first press has been taken off the wire and handed to the UI thread;
    // the next press is handled before that hand-over runs. The new press must keep its
    // state, its prompt and its window, and the old words must not be pasted.
    ScriptedSpeechService service(std::chrono::seconds(5), 100ms, /*port=*/0);
    ASSERT_TRUE(service.listening());
    service.SetStopScript(testsupport::ReplyWithText("late words"));
    SpeechServiceClient speech("127.0.0.1", std::to_string(service.port()));

    ProgramFolder folder;
    ASSERT_EQ(setenv(kProgramDirVariable, folder.path().c_str(), 1), 0);
    ui::CPaintManagerUI::SetResourcePath(PARLOMO_APP_SOURCE_DIR);
    FileProfileStore profile;
    std::unique_ptr<Clipboard> clipboard = CreateClipboard();
    std::unique_ptr<KeySynthesizer> keys = CreateKeySynthesizer();
    std::atomic<int64_t> clock{1700000000};
    MainWindowServices services;
    services.profile = &profile;
    services.clipboard = clipboard.get();
    services.keys = keys.get();
    services.speech = &speech;
    services.now = [&clock] { return clock.load(); };
    auto window = std::make_unique<CZoviroZovedovovuDlg>(services);
    ASSERT_TRUE(window->Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME, ui::WS_EX_TOOLWINDOW | ui::WS_EX_TOPMOST))
        << window->GetCreateError();
    TextWindow editor;
    ASSERT_TRUE(speech.WaitIdle(10s)) << "the start-up exchanges did not end";
    PumpFor(100ms);

    window->OnVoiceKey(VoiceKey::CtrlBackslash);
    clock += 1;
    window->OnVoiceKey(VoiceKey::CtrlSlash);
    // No event is handled meanwhile: the reply's hand-over waits in the UI thread's queue.
    ASSERT_TRUE(speech.WaitIdle(10s)) << "the stop exchange did not end";
    // The service counts a stop once its reply went out, which may be after the client read it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.StopsHandled() == 2; }, 10s))
        << "the start-up stop and this one";
    clock += 1;
    window->OnVoiceKey(VoiceKey::CtrlBackslash);
    PumpFor(1500ms);  // the hand-over runs; a wrongly started hide timer would fire too

    EXPECT_EQ(window->GetRecordState(), RecordState::Recording);
    EXPECT_EQ(window->GetStatusText(), kHoldKeyMessage);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_FALSE(window->IsTimerActive(kStatusHideTimer));
    EXPECT_EQ(editor.Text(), "") << "the older press's words were pasted into the new press";
    std::u16string on_clipboard;
    ASSERT_TRUE(clipboard->GetText(&on_clipboard));
    EXPECT_EQ(on_clipboard.find(u"late words"), std::u16string::npos);
    window.reset();
    unsetenv(kProgramDirVariable);
}

}  // namespace
}  // namespace parlomo::testing
