// The main window without a display: the voice-key state machine, its timers, delivery and
// the languages, against in-memory settings, clipboard and keys and a clock the test sets.
#include "app/housekeeping/usage_reports.h"
#include "platform/text_codec.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "app/shell/main_window.h"

#include "app/recognition/lan_menu_dlg.h"
#include "app/recognition/language_table.h"
#include "app/recognition/stop_reply.h"
#include "app/shell/menu_dlg.h"
#include "app/shell/pop_wnd.h"
#include "app/text/custom_dlg.h"
#include "app/text/translate_dlg.h"
#include "app/text/voice_command.h"
#include "ui/controls.h"
#include "app/tests/recorded_exchanges.h"
#include "app/tests/recorded_web_requests.h"
#include "platform/caret_locator.h"
#include "platform/fakes/fake_focused_window.h"
#include "platform/fakes/memory_profile_store.h"
#include "platform/fakes/recording_shell_open.h"
#include "platform/program_paths.h"
#include "platform/voice_key_grab.h"
#include "platform/x11/fakes/fake_clipboard.h"
#include "platform/x11/fakes/fake_key_synthesizer.h"
#include "platform/x11/fakes/fake_voice_key_grab.h"
#include "ui/manual_timer_service.h"
#include "ui/paint_manager.h"
#include "ui/screen.h"
#include "ui/window_impl_base.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace parlomo {
namespace {

// Runs the main window with no display, wiring every service it needs to a fixture fake. Tests
// write settings into the in-memory profile, call Open, then fire voice keys through the fake
// grab, answer recorded speech exchanges and web requests by hand, and advance the manual timer
// service to run hide timers. The clock is a whole number of seconds that starts at kStart and is
// read through a lambda, so press tokens and the one-second release rule follow exactly from what
// a test adds to clock_. Looping tests reset window_ after each case, but the fakes and their
// counters carry over, which is why counts are compared as differences taken before each step. The
// later tests drive the tray menu, the popup, the translation, custom-command and language dialogs
// through their named controls.
constexpr int64_t kStart = 1700000000;

// The battery warning (113 characters) does not fit 1024 pixels at 11 px: it shows cut to
// n = (1024 - 56) / 11 - 4 = 84 characters.
const std::u16string kBatteryLowShown = std::u16string(kBatteryLowMessage).substr(0, 81) + u"...";

// A focused text whose caret is where the test puts it (nowhere at first).
class FixedCaret : public CaretLocator {
public:
    // Returns whatever the test stored; the default empty optional means no caret is known, so the
    // status line falls back to the bottom-right corner.
    std::optional<ScreenCaret> Current() override { return caret; }
    std::optional<ScreenCaret> caret;
};

// Every member the window points to is a fixture field, so the window must be destroyed before
// these fields; window_ is declared last for that reason.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Layout files are loaded from the source tree, so Create can find them without an
        // installed copy.
        ui::CPaintManagerUI::SetResourcePath(PARLOMO_APP_SOURCE_DIR);
        // A 1280 x 1024 work area with the cursor at 0,0; the tray test shows the second pair is
        // where the cursor sits, since the menu opens at it.
        ui::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0});
    }

    // Builds and creates the window; settings written before this are what it starts with.
    void Open() {
        // Each service is a borrowed pointer to a fixture member; none of them is owned by the
        // window.
        MainWindowServices services;
        services.profile = &profile_;
        services.clipboard = &clipboard_;
        services.keys = &keys_;
        services.voice_keys = &grab_;
        services.speech = &exchanges_;
        services.web = &web_;
        services.shell = &shell_;
        // Null unless the test built reports_ before calling Open, so only the reports test sees
        // any usage requests.
        services.reports = reports_.get();
        // Captures this rather than a copy of clock_, so every later change a test makes to clock_
        // is what the window reads as the current second.
        services.now = [this] { return clock_; };
        services.caret = &caret_;
        services.focus = &focus_;
        // Settings must be written before this point, because the window reads its language and
        // other keys while it is being built.
        window_ = std::make_unique<CZoviroZovedovovuDlg>(services);
        // The timer service is handed to the window before Create, so any timer started during
        // creation already goes to the manual service.
        auto timers = std::make_unique<ui::ManualTimerService>();
        // Raw pointer into the service the window now owns; it stays valid only while window_
        // lives, and Open refreshes it for each new window.
        timers_ = timers.get();
        window_->SetTimerService(std::move(timers));
        // ASSERT inside a void helper only returns from Open, so a failed Create leaves window_
        // set but not created; the test then goes on and fails on later checks.
        ASSERT_TRUE(window_->Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME, 0)) << window_->GetCreateError();
        window_->ShowWindow(false, false);  // as start-up leaves it
        ASSERT_TRUE(grab_.started()) << "the voice keys are grabbed when the window is created";
    }
    // Stores the index as decimal text, the same form SetLanguage writes back; out-of-range values
    // such as -1 are stored as they are.
    void SetLanguageSetting(int index) {
        ASSERT_TRUE(profile_.Write(SettingsPath(), u"language", u"language", Utf16(std::to_string(index))));
    }
    // Widens each byte on its own, so it is only correct for ASCII input such as digits.
    static std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

    // Press and Release default to the dictation pair; any other key is passed explicitly, and
    // Trigger failing means the grab had no handler for it.
    void Press(VoiceKey key = VoiceKey::CtrlBackslash) { ASSERT_TRUE(grab_.Trigger(key)); }
    void Release(VoiceKey key = VoiceKey::CtrlSlash) { ASSERT_TRUE(grab_.Trigger(key)); }
    // Asks the window whether the timer is still running; a timer that has fired and been killed
    // reports false.
    bool Timer(std::uint32_t id) const { return window_->IsTimerActive(id); }
    RecordState State() const { return window_->GetRecordState(); }

    // The log-on entry the menu shows is looked for here, not in the user's own folder.
    testsupport::TempDir config_;
    // Declared after config_ so the directory exists before the variable points to it, and C++
    // destroys the members in reverse order, so the variable is restored before the directory
    // goes.
    testsupport::ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.path().string()};
    MemoryProfileStore profile_;
    testing::RecordedExchanges exchanges_;
    testing::RecordedWebRequests web_;
    RecordingShellOpen shell_;
    fakes::FakeClipboard clipboard_;
    fakes::FakeKeySynthesizer keys_;
    fakes::FakeVoiceKeyGrab grab_;
    FixedCaret caret_;
    fakes::FakeFocusedWindow focus_;
    // Seconds, not milliseconds; the window's hide timers run only on timers_->Advance and never
    // on this clock.
    int64_t clock_ = kStart;
    ui::ManualTimerService* timers_ = nullptr;
    std::unique_ptr<UsageReports> reports_;
    // Destroyed first of all the members, since members go in reverse order of declaration, so the
    // window never outlives the fakes and reports it points to.
    std::unique_ptr<CZoviroZovedovovuDlg> window_;
};

TEST_F(MainWindowTest, StartsIdleAndHidden) {
    Open();
    // With nothing stored, index 0 and its code af_ZA are used; the translate source of 15 is what
    // the window derives for that language.
    EXPECT_EQ(State(), RecordState::Idle);
    EXPECT_FALSE(window_->IsWindowVisible());
    EXPECT_EQ(window_->GetLanguage(), 0) << "no custom.ini: index 0";
    EXPECT_EQ(window_->GetLanguageCode(), u"af_ZA");
    EXPECT_EQ(window_->GetTranslateSource(), 15);
}

TEST_F(MainWindowTest, EachPressAndReleaseStartsItsExchange) {
    SetLanguageSetting(24);
    Open();
    // Construction ends what the service may still record (no press yet: token 0); the
    // window announces its language once it exists.
    EXPECT_EQ(exchanges_.LinesFrom(0),
              (std::vector<std::string>{"start en_US", "stop 0 en_US", "language en_US"}));

    // Each step advances the clock, fires one key and compares only the exchange lines the key
    // added, starting from the count taken before it.
    struct Step {
        const char* name;
        int64_t advance;
        VoiceKey key;
        std::vector<std::string> exchanges;
    };
    // The first press comes 10 s after kStart, and that press time becomes the token its accepted
    // release sends.
    const std::string t = std::to_string(kStart + 10);
    const Step steps[] = {
        {"press", 10, VoiceKey::CtrlBackslash, {"start en_US"}},
        {"accepted release", 1, VoiceKey::CtrlSlash, {"stop " + t + " en_US"}},
        {"second press", 5, VoiceKey::CtrlBracketLeft, {"start en_US"}},
        {"release in the same second", 0, VoiceKey::CtrlBracketRight, {"stop_quick"}},
        {"battery", 0, VoiceKey::Ctrl0, {}},
        {"release without a press", 3, VoiceKey::Ctrl2, {"stop " + std::to_string(kStart + 16) + " en_US"}},
    };
    // Worked trace: press at kStart+10; release at +11 (accepted); press at +16; release at +16,
    // the same second, so only stop_quick; Ctrl0 adds nothing; Ctrl2 at +19 still stops with +16,
    // the token of the last press, not the clock at release.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        size_t before = exchanges_.size();
        clock_ += step.advance;
        ASSERT_TRUE(grab_.Trigger(step.key));
        EXPECT_EQ(exchanges_.LinesFrom(before), step.exchanges);
    }

    // A translation press in a language without translation records nothing.
    window_->SetLanguage(45);
    size_t before = exchanges_.size();
    // SetLanguage already recorded its announcement, so the last line before the count is the
    // eu_ES language line.
    EXPECT_EQ(exchanges_.LinesFrom(before - 1), std::vector<std::string>{"language eu_ES"});
    Press(VoiceKey::Ctrl1);
    // The refused Ctrl1 press leaves the count where it was: no start line and no stop line.
    EXPECT_EQ(exchanges_.size(), before);
    window_->SetLanguage(118);
    Press();
    EXPECT_EQ(exchanges_.LinesFrom(before), (std::vector<std::string>{"language cmn_Hans_CN", "start cmn_Hans_CN"}));
}

TEST_F(MainWindowTest, StopOutcomes) {
    // The press comes at kStart+5, so a reply naming that token is the only one accepted as text
    // for this press.
    const std::string token = std::to_string(kStart + 5);
    struct Case {
        const char* name;
        ExchangeStatus status;
        std::string reply;
        std::u16string status_text;  // what the line shows afterwards
        bool pasted;
    };
    // Replies "0" and "1" are the recognizer's codes for nothing heard and out of time; a token
    // that names another press, a cut reply and non-JSON all end as unreadable.
    const Case cases[] = {
        {"text for this press", ExchangeStatus::Answered, R"({"token":")" + token + R"(","text":"hi there"})",
         u"hi there", true},
        {"text naming another press", ExchangeStatus::Answered,
         R"({"token":")" + std::to_string(kStart + 4) + R"(","text":"old"})", kUnreadableReplyMessage, false},
        {"reply cut", ExchangeStatus::Answered, R"({"token":")" + token + R"(","te)", kUnreadableReplyMessage,
         false},
        {"not JSON", ExchangeStatus::Answered, "<html>", kUnreadableReplyMessage, false},
        {"closed unread or without a reply", ExchangeStatus::Answered, "", kServiceClosedMessage, false},
        {"nothing heard", ExchangeStatus::Answered, "0", kNothingHeardMessage, false},
        {"recognizer out of time", ExchangeStatus::Answered, "1", kTimedOutMessage, false},
        {"nothing answering: down or crashed", ExchangeStatus::NoService, "", kServiceDownMessage, false},
        {"stalled service", ExchangeStatus::Stalled, "", kTimedOutMessage, false},
        {"service of another user", ExchangeStatus::ForeignService, "", kForeignServiceMessage, false},
    };
    // Each case builds a new window, but exchanges_ and keys_ keep their history, so pastes are
    // counted from the number taken before the answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        clock_ = kStart + 5;
        Press();
        clock_ += 2;
        // Two seconds after the press, so the release is accepted and a stop exchange is recorded
        // for Answer to complete.
        Release();
        timers_->Advance(4000);  // the processing line is gone long before a slow reply
        ASSERT_FALSE(window_->IsWindowVisible());
        int pastes = keys_.pastes();
        // Answer completes the most recent "stop" exchange with the given status and reply text.
        exchanges_.Answer("stop", c.status, c.reply);
        EXPECT_EQ(window_->GetStatusText(), c.status_text);
        EXPECT_EQ(keys_.pastes() - pastes, c.pasted ? 1 : 0);
        EXPECT_EQ(State(), RecordState::Idle);
        // Every outcome is seen, even after the wait was hidden.
        EXPECT_TRUE(window_->IsWindowVisible());
        // Every outcome, text or error, uses the status hide timer, which hides the line after 3 s
        // of manual time.
        EXPECT_TRUE(Timer(kStatusHideTimer));
        timers_->Advance(3000);
        EXPECT_FALSE(window_->IsWindowVisible());
        // Destroys the window before the next case's Open, so the old window's timers and
        // exchanges stop before another window is created.
        window_.reset();
    }
}

TEST_F(MainWindowTest, AReplyForAnEarlierPressLeavesTheNewPressAlone) {
    // The reply to the first press is on its way when the second press comes: whatever it
    // says, the second press keeps its state, its prompt and its window.
    const std::string first = std::to_string(kStart);
    // The three replies cover words carrying the first press's token and the two error codes; none
    // of them may touch the second press.
    for (std::string reply : {R"({"token":")" + first + R"(","text":"late words"})", std::string("0"),
                              std::string("1")}) {
        SCOPED_TRACE(reply);
        Open();
        clock_ = kStart;
        Press();
        clock_ += 1;
        Release();
        // Keeps the completion callback of the first stop, so the test can deliver its reply after
        // the second press has already started.
        ExchangeDone first_stop = exchanges_.all().back().done;
        clock_ += 1;
        Press();
        int pastes = keys_.pastes();
        // Delivered straight through the saved callback; the second press at kStart+2 has a
        // different token from the kStart the words carry.
        first_stop(ExchangeOutcome{ExchangeStatus::Answered, reply, ""});
        EXPECT_EQ(State(), RecordState::Recording);
        EXPECT_EQ(window_->GetStatusText(), kHoldKeyMessage);
        EXPECT_EQ(keys_.pastes(), pastes);
        // No hide timer is running, so 5 s of manual time later the prompt of the running press is
        // still shown.
        EXPECT_FALSE(Timer(kStatusHideTimer));
        timers_->Advance(5000);
        EXPECT_TRUE(window_->IsWindowVisible());
        window_.reset();
    }
}

TEST_F(MainWindowTest, AServiceOfAnotherUserIsReportedDuringThePress) {
    Open();
    Press();
    // A foreign service answering the start of a press is shown on the status line straight away.
    exchanges_.Answer("start", ExchangeStatus::ForeignService);
    EXPECT_EQ(window_->GetStatusText(), kForeignServiceMessage);
    EXPECT_TRUE(window_->IsWindowVisible());
    // At start-up, with no press to tell, it is only logged.
    window_.reset();
    Open();
    std::u16string before = window_->GetStatusText();
    // The same status on the start-up language exchange changes neither the text nor the
    // visibility.
    exchanges_.Answer("language", ExchangeStatus::ForeignService);
    EXPECT_EQ(window_->GetStatusText(), before);
    EXPECT_FALSE(window_->IsWindowVisible());
}

TEST_F(MainWindowTest, PressAndAcceptedRelease) {
    Open();
    Press();
    EXPECT_EQ(window_->GetVoiceMode(), VoiceMode::Dictation);
    EXPECT_EQ(State(), RecordState::Recording);
    // The token is the clock's second at the moment of the press.
    EXPECT_EQ(window_->GetPressToken(), kStart);
    EXPECT_EQ(window_->GetStatusText(), kHoldKeyMessage);
    EXPECT_TRUE(window_->IsWindowVisible());
    ui::Rect r = window_->GetWindowRect();
    // The right edge and a top 56 pixels above the bottom of the 1280 x 1024 screen put the line
    // flush in the bottom-right corner.
    EXPECT_EQ(r.right, 1280) << "no caret is known: bottom-right corner, and widened within the screen";
    EXPECT_EQ(r.top, 1024 - 56);
    // The width grows by 11 pixels for each character past the eighth: 227 + (39 - 8) x 11 = 568.
    EXPECT_EQ(r.width(), 227 + 31 * 11) << "39-character prompt at 11 px";

    // One second later is the smallest hold that counts as a real press.
    clock_ = kStart + 1;  // crosses one calendar second
    Release();
    EXPECT_EQ(State(), RecordState::Idle);
    EXPECT_EQ(window_->GetStatusText(), kProcessingMessage);
    EXPECT_TRUE(Timer(kProcessingHideTimer));
    // An accepted release shows the processing line on its own timer and leaves the status hide
    // timer off.
    EXPECT_FALSE(Timer(kStatusHideTimer));
    // At 3999 ms the processing line still shows; the next millisecond makes it 4 s and the line
    // hides.
    timers_->Advance(3999);
    EXPECT_TRUE(window_->IsWindowVisible());
    timers_->Advance(1);
    EXPECT_FALSE(window_->IsWindowVisible()) << "timer 18 hides after 4 s";
    EXPECT_FALSE(Timer(kProcessingHideTimer)) << "and is killed";
}

TEST_F(MainWindowTest, ReleaseIsAcceptedOnlyInALaterCalendarSecond) {
    struct Case {
        const char* name;
        // Seconds between the press and the release; 0 means both come in the same second.
        int64_t held;
        VoiceKey press, release;
        bool accepted;
    };
    const Case cases[] = {
        {"same second", 0, VoiceKey::CtrlBackslash, VoiceKey::CtrlSlash, false},
        {"next second", 1, VoiceKey::CtrlBackslash, VoiceKey::CtrlSlash, true},
        {"a minute", 60, VoiceKey::CtrlBackslash, VoiceKey::CtrlSlash, true},
        {"command, same second", 0, VoiceKey::CtrlBracketLeft, VoiceKey::CtrlBracketRight, false},
        {"Ctrl+2 ends a dictation press", 2, VoiceKey::CtrlBackslash, VoiceKey::Ctrl2, true},
        {"Ctrl+2 too fast", 0, VoiceKey::CtrlBackslash, VoiceKey::Ctrl2, false},
    };
    Open();
    // One window for all cases; each case moves the clock 10 s on, so every press lands in a new
    // second and gets its own token.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_ += 10;
        Press(c.press);
        ASSERT_EQ(State(), RecordState::Recording);
        clock_ += c.held;
        Release(c.release);
        EXPECT_EQ(State(), RecordState::Idle);
        // An accepted release shows the processing text on the processing timer; a rejected one
        // shows the too-fast text on the status timer instead.
        EXPECT_EQ(window_->GetStatusText(), c.accepted ? kProcessingMessage : kTooFastMessage);
        EXPECT_EQ(Timer(kProcessingHideTimer), c.accepted);
        EXPECT_EQ(Timer(kStatusHideTimer), !c.accepted);
        // 4 s for the processing line and 1 s for the too-fast line are each just long enough to
        // hide it.
        timers_->Advance(c.accepted ? 4000 : 1000);
        EXPECT_FALSE(window_->IsWindowVisible());
    }
}

// The caret comes in screen pixels; a panel above and left of the work area must not move
// the line away from it.
TEST_F(MainWindowTest, StatusLineOpensBelowTheCaretWhateverTheWorkAreaCorner) {
    struct Case {
        ui::Rect work_area;
        ScreenCaret caret;
    };
    // The two work areas differ only in their top-left corner, while the caret stays the same, so
    // the expected window position must stay the same too.
    for (const Case& c : {Case{{0, 0, 1280, 1024}, {300, 180, 200}}, Case{{64, 32, 1280, 1024}, {300, 180, 200}}}) {
        SCOPED_TRACE(c.work_area.left);
        // Set before Open, so the new window is built against this work area.
        ui::SetHeadlessScreen(c.work_area, {0, 0});
        caret_.caret = c.caret;
        Open();
        Press();
        ui::Rect r = window_->GetWindowRect();
        // The 64,32 offset of the second work area is not added: the left edge equals 300 in both
        // cases.
        EXPECT_EQ(r.left, 300);
        EXPECT_EQ(r.top, 200);
        window_.reset();
    }
}

TEST_F(MainWindowTest, TooFastReleaseInCommandModeStaysInTheCorner) {
    Open();
    Press(VoiceKey::CtrlBracketLeft);
    EXPECT_EQ(window_->GetVoiceMode(), VoiceMode::Command);
    Release(VoiceKey::CtrlBracketRight);
    EXPECT_EQ(window_->GetStatusText(), kTooFastMessage);
    ui::Rect r = window_->GetWindowRect();
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 1024);
    // The too-fast text is 68 characters: 227 + (68 - 8) x 11 = 887, kept in the corner rather
    // than at a caret.
    EXPECT_EQ(r.width(), 227 + (68 - 8) * 11);
}

TEST_F(MainWindowTest, APressKillsBothHideTimers) {
    Open();
    Press();
    // A release in the same second as the press: too fast, so the status hide timer runs.
    Release();  // too fast: timer 17
    ASSERT_TRUE(Timer(kStatusHideTimer));
    // A new press kills the status hide timer, so the old too-fast text cannot hide the new
    // prompt.
    Press();
    EXPECT_FALSE(Timer(kStatusHideTimer));
    clock_ += 1;
    // One second after the press, so this release is accepted and the processing hide timer runs.
    Release();  // accepted: timer 18
    ASSERT_TRUE(Timer(kProcessingHideTimer));
    clock_ += 1;
    // The third press comes at kStart+2; it must kill the processing timer too and take that
    // second as its token.
    Press();
    EXPECT_FALSE(Timer(kProcessingHideTimer));
    EXPECT_EQ(window_->GetPressToken(), kStart + 2);
    // Ten seconds is longer than both hide delays, so a timer that had survived would have hidden
    // the line by now.
    timers_->Advance(10000);
    EXPECT_TRUE(window_->IsWindowVisible()) << "a killed timer must not hide the running press";
}

TEST_F(MainWindowTest, TranslationPressNeedsATranslatableLanguage) {
    struct Case {
        int language;
        int result;
    };
    // Index 45 (eu_ES) cannot be translated, so OnVoiceKeyDown returns 0; indices 0, 24 and 118
    // start recording and return 1.
    for (Case c : {Case{45, 0}, Case{0, 1}, Case{24, 1}, Case{118, 1}}) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        SetLanguageSetting(c.language);
        Open();
        window_->SetVoiceMode(VoiceMode::Translation);
        EXPECT_EQ(window_->OnVoiceKeyDown(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(State(), RecordState::Idle) << "nothing is recorded";
            EXPECT_EQ(window_->GetStatusText(), kNoTranslationMessage);
            EXPECT_TRUE(window_->IsWindowVisible());
            EXPECT_TRUE(Timer(kStatusHideTimer));
            // The refusal message stays up until the status hide timer has run its full 3000 ms,
            // and not a millisecond less.
            timers_->Advance(2999);
            EXPECT_TRUE(window_->IsWindowVisible());
            timers_->Advance(1);
            EXPECT_FALSE(window_->IsWindowVisible()) << "hidden after 3 s";
        } else {
            EXPECT_EQ(State(), RecordState::Recording);
            EXPECT_EQ(window_->GetStatusText(), kHoldKeyMessage);
        }
        window_.reset();
    }
}

TEST_F(MainWindowTest, Ctrl1PressesInTranslationMode) {
    SetLanguageSetting(45);  // eu_ES cannot be translated
    Open();
    // Ctrl1 switches to translation mode even when the press is then refused for the language.
    Press(VoiceKey::Ctrl1);
    EXPECT_EQ(window_->GetVoiceMode(), VoiceMode::Translation);
    EXPECT_EQ(window_->GetStatusText(), kNoTranslationMessage);
}

TEST_F(MainWindowTest, BatteryWarning) {
    Open();
    Press();
    ASSERT_EQ(State(), RecordState::Recording);
    // Ctrl0 ends the running press, just as a release does, and then shows the warning.
    Release(VoiceKey::Ctrl0);
    EXPECT_EQ(State(), RecordState::Idle);
    // The warning is cut to fit the screen width, as kBatteryLowShown works out above.
    EXPECT_EQ(window_->GetStatusText(), kBatteryLowShown);
    EXPECT_TRUE(Timer(kStatusHideTimer));
    EXPECT_TRUE(window_->IsWindowVisible()) << "the warning does not change visibility";
    // The warning uses the 1 s status delay, so this hides the line.
    timers_->Advance(1000);
    EXPECT_FALSE(window_->IsWindowVisible());

    // A second warning while the window is hidden updates the text but does not show the window.
    Release(VoiceKey::Ctrl0);  // while hidden: still hidden
    EXPECT_FALSE(window_->IsWindowVisible());
    EXPECT_EQ(window_->GetStatusText(), kBatteryLowShown);
}

TEST_F(MainWindowTest, DeliverResultTypesOnlyInDictation) {
    struct Case {
        VoiceMode mode;
        int pastes;
    };
    // Only dictation writes the clipboard and sends the paste; command and translation hand the
    // text to a web service instead.
    for (Case c : {Case{VoiceMode::Dictation, 1}, Case{VoiceMode::Command, 0}, Case{VoiceMode::Translation, 0}}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)));
        Open();
        ASSERT_TRUE(clipboard_.SetText(u"before"));
        int writes = clipboard_.writes(), pastes = keys_.pastes();
        std::u16string clipboard_at_paste;
        // The hook runs at the moment of the synthetic paste, so it captures what the clipboard
        // holds at that point and not afterwards.
        keys_.set_on_paste([&] { clipboard_at_paste = clipboard_.text(); });
        window_->SetVoiceMode(c.mode);
        clock_ += 5;
        window_->OnVoiceKeyDown();
        clock_ += 2;
        // Two seconds after the press, so the release is accepted and the processing hide timer
        // has to be running.
        window_->OnVoiceKeyUp();
        ASSERT_TRUE(Timer(kProcessingHideTimer));

        // Narrow input holding UTF-8 bytes; the u16 text read back proves the "ö" converted
        // intact.
        window_->StoreResult("hello wörld");
        EXPECT_EQ(window_->GetResultTextW(), u"hello wörld");
        window_->DeliverResult();
        // Translation and command presses end with their service's reply (none here: the
        // request failed).
        if (c.mode != VoiceMode::Dictation) web_.Answer(false, "");
        EXPECT_EQ(keys_.pastes() - pastes, c.pastes);
        // Writes and pastes rise together: one of each in dictation, none otherwise.
        EXPECT_EQ(clipboard_.writes() - writes, c.pastes);
        if (c.pastes) {
            EXPECT_EQ(clipboard_.text(), u"hello wörld");
            EXPECT_EQ(clipboard_at_paste, u"hello wörld") << "the text is on the clipboard before Ctrl+V";
        } else {
            EXPECT_EQ(clipboard_.text(), u"before");
        }
        EXPECT_EQ(window_->GetStatusText(), u"hello wörld");
        EXPECT_EQ(State(), RecordState::Idle) << "the dispatch ends the press";
        // Delivery kills the processing timer and hands the line to the status hide timer.
        EXPECT_FALSE(Timer(kProcessingHideTimer));
        EXPECT_TRUE(Timer(kStatusHideTimer));
        timers_->Advance(1000);
        EXPECT_FALSE(window_->IsWindowVisible());
        // Cleared before the window and this case's locals go, so no later paste calls into a
        // lambda that captures them.
        keys_.set_on_paste(nullptr);
        window_.reset();
    }
}

TEST_F(MainWindowTest, DeliverResultEdgeCases) {
    Open();
    // DeliverResult is called with no press running; the window still pastes and shows the text.
    window_->StoreResult("first");
    window_->DeliverResult();
    ASSERT_EQ(window_->GetStatusText(), u"first");

    // An empty result still replaces the clipboard and pastes; the status line keeps its text.
    int pastes = keys_.pastes();
    window_->StoreResult("");
    window_->DeliverResult();
    EXPECT_EQ(keys_.pastes(), pastes + 1);
    EXPECT_EQ(clipboard_.text(), u"");
    EXPECT_EQ(window_->GetStatusText(), u"first");

    // A clipboard that cannot be written: the paste is still sent. Nobody reads the text,
    // so the status line follows after its time limit.
    clipboard_.set_fail(true);
    window_->StoreResult("second");
    window_->DeliverResult();
    EXPECT_EQ(keys_.pastes(), pastes + 2);
    EXPECT_EQ(State(), RecordState::Idle);
    // With the write failing, the line keeps its previous text for kStatusAfterPasteMs before
    // "second" appears.
    EXPECT_EQ(window_->GetStatusText(), u"first") << "held while the paste may still be read";
    timers_->Advance(kStatusAfterPasteMs);
    EXPECT_EQ(window_->GetStatusText(), u"second");
    EXPECT_TRUE(window_->IsWindowVisible());

    // A press while a paste holds the line back: what was held is dropped.
    window_->StoreResult("third");
    window_->DeliverResult();
    clock_ += 5;
    // Five seconds on, so this press gets a fresh token; its prompt is what remains once the held
    // "third" is dropped.
    Press();
    timers_->Advance(kStatusAfterPasteMs);
    EXPECT_EQ(window_->GetStatusText(), kHoldKeyMessage);
    // Cleared so the failing clipboard does not carry into the next test.
    clipboard_.set_fail(false);
}

TEST_F(MainWindowTest, StatusLineSizesByLanguageAndFlag) {
    SetLanguageSetting(118);
    Open();
    std::u16string chinese(30, u'汉');
    // Ninety bytes of ASCII; only the text passed to ShowStatusText is measured.
    window_->StoreResult(std::string(30 * 3, 'x'));  // the clipboard text does not matter here
    window_->ShowStatusText(chinese, false);
    // Chinese text is measured at 18 pixels per character past the eighth: 227 + (30 - 8) x 18 =
    // 623.
    EXPECT_EQ(window_->GetWindowRect().width(), 623) << "227 + 22 x 18";
    window_->ShowStatusText(chinese, true);
    // With the flag set, the same 30 characters are measured at 11 pixels: 227 + 22 x 11 = 469.
    EXPECT_EQ(window_->GetWindowRect().width(), 227 + 22 * 11);

    // A text too long for the work area is cut to n characters ending in "...".
    ui::SetHeadlessScreen({0, 0, 640, 480}, {0, 0});
    window_->ShowStatusText(std::u16string(100, u'汉'), false);
    // The cut text of 18 characters plus "..." gives a window 512 pixels wide on this screen.
    EXPECT_EQ(window_->GetWindowRect().width(), 512);
    EXPECT_EQ(window_->GetStatusText(), std::u16string(18, u'汉') + u"...");
    // Restored so the screen size does not carry into later tests.
    ui::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0});
}

TEST_F(MainWindowTest, AnsiPiecesPasteEachAndDispatchOnce) {
    // The pieces are narrow text converted under the process locale; the test stops at once if no
    // UTF-8 C locale exists.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Open();
    // Called directly, with no key and no clock change, so dictation starts at whatever second the
    // clock holds.
    window_->OnVoiceKeyDown();
    int pastes = keys_.pastes();
    std::vector<std::u16string> pasted;
    keys_.set_on_paste([&] { pasted.push_back(clipboard_.text()); });
    for (const char* piece : {"one ", "two ", "three"}) {
        // Each piece is pasted at once; with the flag false the press keeps recording and no hide
        // timer starts.
        window_->DeliverAnsiText(piece, false);
        EXPECT_EQ(State(), RecordState::Recording) << "more pieces are expected";
        EXPECT_FALSE(Timer(kStatusHideTimer));
    }
    // The buffer holds only the most recent piece, while the full result keeps growing.
    EXPECT_EQ(window_->GetAnsiTextBuffer(), "three");
    window_->DeliverAnsiText("", true);
    // Three pieces plus the final empty one make four pastes; the empty piece is pasted too.
    EXPECT_EQ(keys_.pastes() - pastes, 4);
    EXPECT_EQ(pasted, (std::vector<std::u16string>{u"one ", u"two ", u"three", u""}));
    // The result joins all the pieces in order, while each paste carried a single piece.
    EXPECT_EQ(window_->GetResultText(), "one two three");
    EXPECT_EQ(State(), RecordState::Idle);
    EXPECT_TRUE(Timer(kStatusHideTimer));
    EXPECT_EQ(window_->GetAnsiTextBuffer(), "") << "the dispatch clears the buffer";
    EXPECT_EQ(window_->GetStatusText(), u"three") << "an empty piece leaves the status line";
    keys_.set_on_paste(nullptr);
}

TEST_F(MainWindowTest, AnsiPieceSizes) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // Every piece reaches the clipboard and ResultText whole, however long; the buffer
    // keeps what fits of it, and how much fits decides whether the press ends now.
    struct Case {
        const char* name;
        std::string piece;
        bool dispatched;
        size_t buffered;  // bytes that reach the buffer
    };
    // UTF-8 for "é" spelled as bytes: two bytes for one character.
    const std::string e_acute = "\xC3\xA9";
    const Case cases[] = {
        {"2500 bytes: more expected", std::string(2500, 'a'), false, 2500},
        {"2501 bytes: handed on at once", std::string(2501, 'a'), true, 2501},
        {"4999 bytes fit", std::string(4999, 'a'), true, 4999},
        {"5000 bytes: 4999 buffered", std::string(5000, 'a'), true, 4999},
        {"6000 bytes: 4999 buffered", std::string(6000, 'a'), true, 4999},
        // 4998 + 2: the last character would end past byte 4999, so the buffer stops before it.
        {"buffered to a character boundary", std::string(4998, 'a') + e_acute, true, 4998},
        {"multibyte text that fits", std::string(4997, 'a') + e_acute, true, 4999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        // Each case starts dictation on a fresh window, so exactly one paste is counted.
        window_->OnVoiceKeyDown();
        int pastes = keys_.pastes();
        window_->DeliverAnsiText(c.piece, false);
        EXPECT_EQ(State(), c.dispatched ? RecordState::Idle : RecordState::Recording);
        EXPECT_EQ(Timer(kStatusHideTimer), c.dispatched);
        // The whole piece reaches ResultText and the clipboard whatever its length; only the
        // buffer is limited.
        EXPECT_EQ(window_->GetResultText(), c.piece);
        EXPECT_EQ(keys_.pastes() - pastes, 1);
        // The clipboard holds the piece converted with the same narrow-to-UTF-16 conversion the
        // window uses.
        EXPECT_EQ(clipboard_.text(), NarrowToUtf16(c.piece));
        if (!c.dispatched) {
            // Only the 2500-byte case stays recording, so only that case has its buffer compared
            // here.
            EXPECT_EQ(window_->GetAnsiTextBuffer(), c.piece.substr(0, c.buffered));
        }
        window_.reset();
    }
}

TEST_F(MainWindowTest, AnsiPiecesOutsideDictationAreNotTyped) {
    Open();
    window_->SetVoiceMode(VoiceMode::Command);
    window_->OnVoiceKeyDown();
    // Command mode: the piece is shown and kept as the result, but never written to the clipboard
    // or pasted.
    window_->DeliverAnsiText("open mail", false);
    window_->DeliverAnsiText("", true);
    EXPECT_EQ(keys_.pastes(), 0);
    EXPECT_EQ(clipboard_.writes(), 0);
    EXPECT_EQ(window_->GetStatusText(), u"open mail");
    EXPECT_EQ(window_->GetResultText(), "open mail");
    // Delivered means the press waits for the web service's reply before it ends.
    EXPECT_EQ(State(), RecordState::Delivered) << "the question-answer service is asked";
    web_.Answer(false, "");
    EXPECT_EQ(State(), RecordState::Idle);
}

// The words go to the window that had the focus when the key went down. When the focus has
// moved by the time they come, nothing is typed: the words wait on the clipboard, and the
// line says so for longer than a delivered text stays.
TEST_F(MainWindowTest, WordsGoOnlyToTheWindowOfThePress) {
    struct Case {
        const char* name;
        // Window identifiers read from the fake focus at the press and again when the words
        // arrive; empty means nothing was focused.
        std::optional<std::uint64_t> at_press, at_words;
        bool typed;
    };
    const Case cases[] = {
        {"the same window", 0x400001, 0x400001, true},
        {"another window", 0x400001, 0x600001, false},
        {"nothing focused any more", 0x400001, std::nullopt, false},
        {"not known at the press", std::nullopt, 0x600001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_TRUE(clipboard_.SetText(u"before"));
        const int pastes = keys_.pastes();
        focus_.focused = c.at_press;
        clock_ += 5;
        Press();
        clock_ += 2;
        Release();
        focus_.focused = c.at_words;
        // The release came 2 s after the press, so clock_ - 2 is the press's token and the only
        // one the window accepts.
        const std::string token = std::to_string(clock_ - 2);
        exchanges_.Answer("stop", ExchangeStatus::Answered, R"({"token":")" + token + R"(","text":"hi there"})");
        EXPECT_EQ(keys_.pastes() - pastes, c.typed ? 1 : 0);
        // The clipboard holds the words in every case, whether typed or left waiting.
        EXPECT_EQ(clipboard_.text(), u"hi there");
        EXPECT_EQ(State(), RecordState::Idle);
        EXPECT_TRUE(window_->IsWindowVisible());
        if (c.typed) {
            // Typed words replace the line only after kStatusAfterPasteMs; another second then
            // runs out the status hide timer.
            timers_->Advance(kStatusAfterPasteMs);
            EXPECT_EQ(window_->GetStatusText(), u"hi there");
            timers_->Advance(1000);
        } else {
            EXPECT_EQ(window_->GetStatusText(), kWordsOnClipboardMessage);
            // The waiting message outlasts an ordinary status line: it is still shown one
            // millisecond before kClipboardMessageShowMs.
            timers_->Advance(kClipboardMessageShowMs - 1);
            EXPECT_TRUE(window_->IsWindowVisible()) << "the message stays long enough to be read";
            timers_->Advance(1);
        }
        EXPECT_FALSE(window_->IsWindowVisible());
        // Cleared so a focus identifier does not carry into the next case's press.
        focus_.focused.reset();
        window_.reset();
    }
}

// Pieces that arrive after the focus moved gather on the clipboard: the user pastes all the
// words that were not typed, not only the last piece. A translation is held the same way.
TEST_F(MainWindowTest, UntypedPiecesAndTranslationsWaitOnTheClipboard) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Open();
    // The focus at the press decides where words may be typed for the whole press.
    focus_.focused = 0x400001;
    window_->OnVoiceKeyDown();
    const int pastes = keys_.pastes();
    window_->DeliverAnsiText("one ", false);
    focus_.focused = 0x600001;
    // After the focus moved, each piece is appended to what is already waiting rather than
    // replacing it.
    window_->DeliverAnsiText("two ", false);
    window_->DeliverAnsiText("three", true);
    EXPECT_EQ(keys_.pastes() - pastes, 1) << "only the piece that came while the focus was there is typed";
    // "one " was typed and is not repeated; only the pieces that were not typed remain on the
    // clipboard.
    EXPECT_EQ(clipboard_.text(), u"two three");
    EXPECT_EQ(window_->GetResultText(), "one two three");
    // Once the paste delay has passed, the line tells the user the words are waiting on the
    // clipboard.
    timers_->Advance(kStatusAfterPasteMs);
    EXPECT_EQ(window_->GetStatusText(), kWordsOnClipboardMessage);
    EXPECT_EQ(State(), RecordState::Idle);
    window_.reset();

    // en_US can be translated, so the Ctrl1 press below records and sends the result off for
    // translation.
    SetLanguageSetting(24);
    Open();
    focus_.focused = 0x400001;
    clock_ += 10;
    Press(VoiceKey::Ctrl1);
    clock_ += 2;
    Release(VoiceKey::Ctrl2);
    window_->StoreResult("good morning");
    window_->DeliverResult();
    focus_.focused = 0x600001;
    const int before_reply = keys_.pastes();
    // The focus moved before the reply arrived, so the translation goes to the clipboard without a
    // paste.
    web_.Answer(true, R"({"trans_result":[{"src":"good morning","dst":"buenos días"}]})");
    EXPECT_EQ(keys_.pastes(), before_reply);
    EXPECT_EQ(clipboard_.text(), u"buenos días");
    EXPECT_EQ(window_->GetStatusText(), kWordsOnClipboardMessage);
    EXPECT_EQ(State(), RecordState::Idle);
    focus_.focused.reset();
}

TEST_F(MainWindowTest, SetLanguageWritesBothKeysOnce) {
    SetLanguageSetting(24);
    Open();
    EXPECT_EQ(window_->GetLanguage(), 24);
    int writes = profile_.write_count();
    // Setting the current language again returns without writing anything to the profile.
    window_->SetLanguage(24);
    EXPECT_EQ(profile_.write_count(), writes) << "the current language changes nothing";

    // A different language writes two keys: the recognition language and the translate source,
    // both set to the same index.
    window_->SetLanguage(118);
    EXPECT_EQ(window_->GetLanguage(), 118);
    EXPECT_EQ(window_->GetLanguageCode(), u"cmn_Hans_CN");
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"language", u"language", u""), u"118");
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"translate", u"source", u""), u"118");
    // The window's translate source becomes 1 for this language, while the stored value is the
    // index 118.
    EXPECT_EQ(window_->GetTranslateSource(), 1);
    EXPECT_EQ(profile_.write_count(), writes + 2);
}

TEST_F(MainWindowTest, TranslationPressPastesTheTranslation) {
    SetLanguageSetting(24);  // en_US: from "en"
    // Target index 7 is the one the request names as "spa" below.
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"translate", u"target", u"7"));  // Spanish
    struct Case {
        const char* name;
        bool ok;
        std::string reply;
        std::u16string pasted;  // "" when nothing is pasted
        // Left at None unless a case fails because the web service belongs to another user.
        PostFailure failure = PostFailure::None;
    };
    const Case cases[] = {
        {"translation", true, R"({"trans_result":[{"src":"good morning","dst":"buenos días"}]})", u"buenos días"},
        {"error reply", true, R"({"error_code":"54001"})", u""},
        {"not json", true, "<html>", u""},
        {"failed request", false, "", u""},
        {"another user's service", false, "", u"", PostFailure::ServiceOfAnotherUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_TRUE(clipboard_.SetText(u"mine"));
        int pastes = keys_.pastes();
        clock_ += 10;
        Press(VoiceKey::Ctrl1);
        clock_ += 2;
        Release(VoiceKey::Ctrl2);
        // The count before delivery, so exactly one new request must appear.
        size_t requests = web_.all().size();
        window_->StoreResult("good morning");
        window_->DeliverResult();
        ASSERT_EQ(web_.all().size(), requests + 1);
        const std::u16string& url = web_.all().back().url;
        // rfind with position 0 can only match at the start, so comparing it with 0 tests that the
        // URL begins with this prefix.
        EXPECT_EQ(url.rfind(u"http://127.0.0.1:2226/api/trans/vip/translate?q=good%20morning&from=en&to=spa&", 0), 0u)
            << std::string(url.begin(), url.end());
        EXPECT_EQ(State(), RecordState::Delivered) << "the press waits for its translation";
        // In translation mode the recognized words are never typed; only a successful translation
        // is.
        EXPECT_EQ(keys_.pastes(), pastes) << "the recognized text itself is not typed";

        web_.Answer(c.ok, c.reply, c.failure);
        // An error code, a non-JSON body or a failed request each leave the clipboard as "mine"
        // and send no paste.
        EXPECT_EQ(keys_.pastes() - pastes, c.pasted.empty() ? 0 : 1);
        EXPECT_EQ(clipboard_.text(), c.pasted.empty() ? u"mine" : c.pasted);
        EXPECT_EQ(State(), RecordState::Idle);
        EXPECT_TRUE(Timer(kStatusHideTimer));
        // Only this failure has its own status text; the other cases check only pastes and the
        // clipboard.
        if (c.failure == PostFailure::ServiceOfAnotherUser) {
            EXPECT_EQ(window_->GetStatusText(), kForeignWebServicesMessage);
        }
        window_.reset();
    }
}

TEST_F(MainWindowTest, ATranslationArrivingAfterTheNextPressIsDropped) {
    Open();
    clock_ += 10;
    Press(VoiceKey::Ctrl1);
    clock_ += 2;
    Release(VoiceKey::Ctrl2);
    window_->StoreResult("good morning");
    window_->DeliverResult();
    ASSERT_FALSE(web_.all().empty());
    clock_ += 1;
    // A plain press one second later starts a new press before the translation comes back.
    Press();
    int pastes = keys_.pastes();
    // The late translation is dropped: no paste, and the new press keeps its state and prompt.
    web_.Answer(true, R"({"trans_result":[{"dst":"buenos días"}]})");
    EXPECT_EQ(keys_.pastes(), pastes);
    EXPECT_EQ(State(), RecordState::Recording);
    EXPECT_EQ(window_->GetStatusText(), kHoldKeyMessage);
}

TEST_F(MainWindowTest, CommandPressOpensWhatItNames) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // The same word is stored under both [file] and [website]; the first case shows the [file]
    // entry wins.
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"file", u"notepad", u"/usr/bin/gedit"));
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"website", u"notepad", u"https://notepad.example"));
    // A [website] key can be a pattern: "open .*" matches "open mail" without asking the service.
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"website", u"open .*", u"https://open.example"));
    shell_.FailFor("https://broken.example");
    struct Case {
        const char* name;
        std::string text;
        bool asks_service;
        bool ok;
        std::string reply;
        std::vector<std::string> opened;
        PostFailure failure = PostFailure::None;
    };
    const std::string search = "https://www.google.com/search?q=";
    // "NOTEPAD" finds the lower-case key, so the word match ignores case.
    const Case cases[] = {
        {"exact word, [file] first", "NOTEPAD", false, false, "", {"/usr/bin/gedit"}},
        {"expression", "open mail", false, false, "", {"https://open.example"}},
        {"service names a site", "weather", true, true,
         R"({"rc":"0","semantic":[{"pars":[{"value":"https://weather.example"}]}]})", {"https://weather.example"}},
        {"service names a program: refused", "terminal", true, true,
         R"({"rc":"0","semantic":[{"pars":[{"value":"/usr/bin/xterm"}]}]})", {}},
        {"service does not know", "weather", true, true, R"({"rc":"4"})", {search + "weather&ie=UTF-8"}},
        {"service down", "two words", true, false, "", {search + "two%20words&ie=UTF-8"}},
        {"reply not json", "weather", true, true, "<html>", {}},
        // Nothing reached the other user's service; the public search still answers.
        {"another user's service", "weather", true, false, "", {search + "weather&ie=UTF-8"},
         PostFailure::ServiceOfAnotherUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        size_t opened_before = shell_.calls().size();
        size_t asked_before = web_.all().size();
        clock_ += 10;
        Press(VoiceKey::CtrlBracketLeft);
        clock_ += 2;
        Release(VoiceKey::CtrlBracketRight);
        window_->StoreResult(c.text);
        window_->DeliverResult();
        // Words matched in the settings never reach the service; everything else asks it exactly
        // once.
        EXPECT_EQ(web_.all().size() - asked_before, c.asks_service ? 1u : 0u);
        if (c.asks_service) {
            EXPECT_EQ(State(), RecordState::Delivered);
            web_.Answer(c.ok, c.reply, c.failure);
        }
        std::vector<std::string> opened;
        // Only the calls this case added are collected, since the recording shell keeps every call
        // across cases.
        for (size_t i = opened_before; i < shell_.calls().size(); ++i) opened.push_back(shell_.calls()[i].target);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(State(), RecordState::Idle);
        EXPECT_TRUE(Timer(kStatusHideTimer));
        if (c.failure == PostFailure::ServiceOfAnotherUser) {
            EXPECT_EQ(window_->GetStatusText(), kForeignWebServicesMessage);
        }
        window_.reset();
    }
}

TEST_F(MainWindowTest, ReportsGoOutAtStartAndForEveryPressThatRecords) {
    // A space and an ampersand in the key show that it is percent-encoded in every report URL.
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"appkey", u"appkey", u"a b&c"));
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"services", u"reports", u"http://reports.example"));
    // Built before Open, because Open hands reports_.get() to the window.
    reports_ = std::make_unique<UsageReports>(profile_, web_, SettingsPath(), "/nowhere/");
    SetLanguageSetting(45);  // a language without translation
    Open();
    auto urls = [this] {
        std::vector<std::u16string> all;
        for (const auto& request : web_.all()) all.push_back(request.url);
        return all;
    };
    // Exactly one request at start-up: the information report.
    ASSERT_EQ(urls().size(), 1u);
    EXPECT_EQ(urls()[0].rfind(u"http://reports.example/tv-server/informationSubmission?uuid=a%20b%26c&", 0), 0u)
        << Utf16ToUtf8(urls()[0]);
    // Five presses, each held 2 s, so every one records and sends its own key_down report.
    for (int i = 0; i < 5; ++i) {
        clock_ += 10;
        Press();
        clock_ += 2;
        Release();
    }
    // A translation press without a translatable language records nothing: no report.
    clock_ += 10;
    Press(VoiceKey::Ctrl1);
    // One start-up report plus five press reports; the refused Ctrl1 press added none.
    ASSERT_EQ(urls().size(), 6u);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(urls()[i], u"http://reports.example/mouseRequestHabitDao.json?uuid=a%20b%26c&customerChannel="
                             u"&action_type=key_down&resultCode=200&imei=&version=");
}

TEST_F(MainWindowTest, PopupClosesWithItsOkButton) {
    CPopWnd pop;
    ASSERT_TRUE(pop.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << pop.GetCreateError();
    pop.ShowWindow(true, true);
    ASSERT_TRUE(pop.IsWindowVisible());
    ASSERT_NE(pop.FindControl(u"ok"), nullptr);
    // Activating the OK control hides the popup it belongs to.
    ASSERT_TRUE(pop.FindControl(u"ok")->Activate());
    EXPECT_FALSE(pop.IsWindowVisible());
}

TEST_F(MainWindowTest, TrayRightClickOpensTheMenuAboveTheCursor) {
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"mainver", u"mainver", u"2.1.0"));
    // Only the first six characters of this key appear in the menu tip.
    ASSERT_TRUE(profile_.Write(SettingsPath(), u"appkey", u"appkey", u"ABCDEFGHIJ"));
    Open();
    EXPECT_TRUE(window_->GetTrayIcon().icon().IsShown());
    EXPECT_EQ(window_->GetTrayIcon().icon().GetToolTip(), u"Quillo");
    auto tray_click = [&](std::int64_t mouse) {
        // The tray callback carries the mouse message in its third field; the first two are the
        // callback message itself.
        window_->SendMessage({kTrayCallbackMessage, kTrayCallbackMessage, mouse});
    };

    ui::SetHeadlessScreen({0, 0, 1280, 1024}, {600, 900});
    tray_click(ui::WM_LBUTTONDOWN);
    // A left click leaves the menu unbuilt, so GetMenu is still null.
    EXPECT_EQ(window_->GetMenu(), nullptr) << "only a right click opens it";
    tray_click(ui::WM_RBUTTONDOWN);
    CMenuDlg* menu = window_->GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsWindowVisible());
    ui::Rect r = menu->GetWindowRect();
    EXPECT_EQ(r.left, 600);
    // The menu's bottom-left corner sits at the cursor, 600,900.
    EXPECT_EQ(r.bottom, 900) << "above the cursor";
    EXPECT_TRUE(menu->IsTopMost());
    EXPECT_EQ(menu->FindControl(u"tipText")->GetText(), u"Ver:2.1.0  DeviceID:ABCDEF");
    EXPECT_EQ(menu->FindControl(u"AutoRestartBtn")->GetText(), kAutoStartOffText);

    // Losing the focus hides it; the next right click, near the right edge, shows the same
    // menu inside the screen; near the top it may reach above the work area.
    window_->SendMessage({ui::WM_KILLFOCUS, 0, 0});
    EXPECT_FALSE(menu->IsWindowVisible());
    ui::SetHeadlessScreen({0, 0, 1280, 1024}, {1270, 100});
    tray_click(ui::WM_RBUTTONDOWN);
    // The menu built by the first right click is reused, not built again.
    EXPECT_EQ(window_->GetMenu(), menu);
    r = menu->GetWindowRect();
    // Near the right edge the menu is moved left until its right edge meets the screen edge at
    // 1280.
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 100);
    // Only the horizontal position is kept within the screen: at cursor y = 100 the menu's top
    // goes above 0.
    EXPECT_LT(r.top, 0);
    menu->SendMessage({ui::WM_KILLFOCUS, 0, 0});
    EXPECT_FALSE(menu->IsWindowVisible()) << "the menu hides itself when it loses the focus";

    // Items: the language menu opens with the main window's language; exit hides the menu.
    tray_click(ui::WM_RBUTTONDOWN);
    // The language item hides the menu and creates the language menu as a child of the main
    // window.
    ASSERT_TRUE(menu->FindControl(u"choiseBtn")->Activate());
    EXPECT_FALSE(menu->IsWindowVisible());
    ASSERT_NE(menu->GetLanguageMenu(), nullptr);
    EXPECT_TRUE(menu->GetLanguageMenu()->IsCreated());
    EXPECT_EQ(menu->GetLanguageMenu()->GetParent(), window_.get());
    tray_click(ui::WM_RBUTTONDOWN);
    ASSERT_TRUE(menu->FindControl(u"exitBtn")->Activate());
    EXPECT_FALSE(menu->IsWindowVisible());
    // Restores the cursor to 0,0 for later tests.
    ui::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0});
}

TEST_F(MainWindowTest, TranslationWindowFromTheMenu) {
    SetLanguageSetting(24);  // en_US: source English
    Open();
    window_->ShowMenu();
    CMenuDlg* menu = window_->GetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->FindControl(u"TranslateBtn")->Activate());
    CTranslateDlg* dialog = menu->GetTranslateWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsCreated());
    EXPECT_EQ(dialog->FindControl(u"FirstBtn")->GetText(), u"English");
    // With no target stored, the target button shows English too.
    EXPECT_EQ(dialog->FindControl(u"SecondBtn")->GetText(), u"English") << "no target stored: English";
    ui::CControlUI* first_english = dialog->FindControl(u"FirstEnglish");
    // The selected language button is marked by this background color.
    EXPECT_EQ(first_english->GetBkColor(), 0xFF0000FFu);

    // The same language: the message, the window stays, nothing is stored.
    dialog->ShowWindow(true, true);
    int writes = profile_.write_count();
    // Source and target are both English: closing shows the message, keeps the window open and
    // writes nothing.
    ASSERT_TRUE(dialog->FindControl(u"close")->Activate());
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(profile_.write_count(), writes);

    // The target tab and a target.
    ASSERT_TRUE(dialog->FindControl(u"SecondBtn")->Activate());
    EXPECT_FALSE(dialog->FindControl(u"FirstTab")->IsVisible());
    EXPECT_TRUE(dialog->FindControl(u"SecondTab")->IsVisible());
    EXPECT_EQ(dialog->FindControl(u"Arrow")->GetPos().left, kTargetArrowLeft);
    ASSERT_TRUE(dialog->FindControl(u"SecondSpa")->Activate());
    EXPECT_EQ(dialog->FindControl(u"SecondBtn")->GetText(), u"Spanish");
    // Selecting Spanish gives it the selected color and returns English to the plain small-button
    // image.
    EXPECT_EQ(dialog->FindControl(u"SecondSpa")->GetBkColor(), 0xFF0000FFu);
    EXPECT_EQ(dialog->FindControl(u"SecondEnglish")->GetBkColor(), 0u);
    EXPECT_EQ(dialog->FindControl(u"SecondEnglish")->GetNormalImage(), u"res\\Translate\\Smallbtn.png");
    // The source tab's choice does not change the dialog's source, which stays at 0.
    ASSERT_TRUE(dialog->FindControl(u"FirstChinese")->Activate());
    EXPECT_EQ(dialog->source(), 0) << "the source follows the recognition language";
    ASSERT_TRUE(dialog->FindControl(u"FirstBtn")->Activate());
    EXPECT_EQ(dialog->FindControl(u"Arrow")->GetPos().left, kSourceArrowLeft);

    // Source and target now differ, so closing hides the dialog and writes both keys.
    ASSERT_TRUE(dialog->FindControl(u"close")->Activate());
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"translate", u"source", u""), u"0");
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"translate", u"target", u""), u"7");
}

TEST_F(MainWindowTest, CustomCommandWindowStoresListsAndDeletes) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Open();
    window_->ShowMenu();
    ASSERT_TRUE(window_->GetMenu()->FindControl(u"CustomBtn")->Activate());
    CCustomDlg* dialog = window_->GetMenu()->GetCustomWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsCreated());
    auto* list = dialog->FindControl<ui::CListUI>(u"CustomList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRowCount(), 0u);
    auto click = [&](const char16_t* name) { ASSERT_TRUE(dialog->FindControl(name)->Activate()); };
    auto type = [&](const char16_t* name, const std::u16string& text) {
        static_cast<ui::CEditUI*>(dialog->FindControl(name))->SetTextByUser(text);
    };

    // Kind 1 (file): the Chinese word is stored escaped and listed back in Chinese.
    click(u"OpenAppBtn");
    // Kind 1 stores into the [file] section; the chosen kind's button shows the selected image.
    EXPECT_EQ(dialog->kind(), 1);
    EXPECT_EQ(dialog->FindControl(u"OpenAppBtn")->GetNormalImage(), kKindSelectedImage);
    EXPECT_EQ(dialog->FindControl(u"OpenFileBtn")->GetNormalImage(), kKindImage);
    type(u"CommandWord", u"计算器");
    type(u"Path", u"/usr/bin/gnome-calculator");
    click(u"AddBtn");
    // The key is the escaped form of the word, while the list shows the word itself.
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"file", u"\\u8ba1\\u7b97\\u5668", u""), u"/usr/bin/gnome-calculator");
    ASSERT_EQ(list->GetRowCount(), 1u);
    EXPECT_EQ(list->GetItemText(0, 0), u"计算器");
    EXPECT_EQ(list->GetItemText(0, 1), u"file");
    EXPECT_EQ(list->GetItemText(0, 2), u"/usr/bin/gnome-calculator");
    // Adding leaves the typed text in the fields, so the next entry can reuse either field.
    EXPECT_EQ(static_cast<ui::CControlUI*>(dialog->FindControl(u"CommandWord"))->GetText(), u"计算器")
        << "the fields keep their texts";

    // Kind 2 (website): the same word added again replaces its target; a word with "é".
    click(u"WebBtn");
    type(u"CommandWord", u"music");
    type(u"Path", u"https://music.example");
    // Adding "music" a second time with a new path replaces the first target instead of adding a
    // row.
    click(u"AddBtn");
    type(u"Path", u"https://radio.example");
    click(u"AddBtn");
    type(u"CommandWord", u"café");
    type(u"Path", u"https://cafe.example");
    click(u"AddBtn");
    ASSERT_EQ(list->GetRowCount(), 3u);
    EXPECT_EQ(list->GetItemText(0, 0), u"music");
    EXPECT_EQ(list->GetItemText(0, 2), u"https://radio.example");
    // "café" lists intact, so the stored key keeps its non-ASCII letter.
    EXPECT_EQ(list->GetItemText(1, 0), u"café") << "a word with Latin-1 letters comes back intact";
    // Looked up by the word's UTF-8 bytes; both entries resolve to their targets.
    EXPECT_EQ(ExpressionCommandTargets(profile_, SettingsPath(), "caf\xc3\xa9"),
              std::vector<std::u16string>{u"https://cafe.example"});
    EXPECT_EQ(ExpressionCommandTargets(profile_, SettingsPath(), "\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8"),
              std::vector<std::u16string>{u"/usr/bin/gnome-calculator"});

    // Scan in kind 2 does nothing; reset empties the fields; delete removes only that row.
    click(u"ScanBtn");
    EXPECT_EQ(static_cast<ui::CControlUI*>(dialog->FindControl(u"Path"))->GetText(), u"https://cafe.example");
    click(u"ResetBtn");
    EXPECT_EQ(static_cast<ui::CControlUI*>(dialog->FindControl(u"Path"))->GetText(), u"");
    EXPECT_EQ(static_cast<ui::CControlUI*>(dialog->FindControl(u"CommandWord"))->GetText(), u"");
    // With both fields empty, Add stores nothing and the list keeps its three rows.
    click(u"AddBtn");  // empty fields: nothing
    EXPECT_EQ(list->GetRowCount(), 3u);
    ASSERT_TRUE(list->SelectItem(0));
    click(u"DeleteBtn");
    ASSERT_EQ(list->GetRowCount(), 2u);
    // Delete removes the stored key along with the row, so the profile lookup comes back empty.
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"website", u"music", u""), u"");
    // After the delete, the file entry is the second of the two remaining rows.
    EXPECT_EQ(list->GetItemText(1, 1), u"file");
    click(u"close");
    EXPECT_FALSE(dialog->IsWindowVisible());
}

TEST(MenuTipTextTest, VersionAndSixCharactersOfTheAppKey) {
    struct Case {
        std::u16string mainver, appkey, tip;
    };
    // An empty key shows as "000000"; a version of 200 characters is cut to 127.
    const Case cases[] = {
        {u"2.1.0", u"ABCDEFGHIJ", u"Ver:2.1.0  DeviceID:ABCDEF"},
        {u"2.1.0", u"abc", u"Ver:2.1.0  DeviceID:abc"},
        {u"", u"", u"Ver:  DeviceID:000000"},
        {std::u16string(200, u'9'), u"123456", u"Ver:" + std::u16string(127, u'9') + u"  DeviceID:123456"},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuTipText(c.mainver, c.appkey), c.tip);
}

// The language menu driven through its controls, as a user's clicks would.
class LanMenuDlgTest : public MainWindowTest {
protected:
    void OpenMenu() {
        // The menu is built from the main window, so it starts with that window's language
        // selected.
        menu_ = std::make_unique<CLanMenuDlg>(*window_);
        ASSERT_TRUE(menu_->Create(window_.get(), u"", ui::UI_WNDSTYLE_DIALOG, 0)) << menu_->GetCreateError();
    }
    // Each language button is named by its language code, so the index is turned into the code to
    // find it.
    ui::CControlUI* Button(int index) const { return menu_->FindControl(LanguageCode(index)); }
    std::u16string ChosenText() const { return menu_->FindControl(u"choiseLan")->GetText(); }
    // A selected button has a blue background, white text and no image; unselected ones go back to
    // the small-button image.
    static void ExpectSelected(ui::CControlUI* button) {
        EXPECT_EQ(button->GetBkColor(), 0xFF0000FFu);
        EXPECT_EQ(button->GetTextColor(), 0xFFFFFFFFu);
        EXPECT_EQ(button->GetNormalImage(), u"");
    }
    std::unique_ptr<CLanMenuDlg> menu_;
};

TEST_F(LanMenuDlgTest, LayoutHasAButtonPerLanguage) {
    Open();
    OpenMenu();
    // The tag of each button is its table index, which is how a click maps back to a language.
    for (int i = 0; i < kLanguageCount; ++i) {
        ui::CControlUI* button = Button(i);
        ASSERT_NE(button, nullptr) << "no button for " << i;
        EXPECT_EQ(button->GetTag(), i);
        EXPECT_FALSE(button->GetText().empty());
    }
    EXPECT_NE(menu_->FindControl(u"choiseLan"), nullptr);
    EXPECT_NE(menu_->FindControl(u"close"), nullptr);
}

TEST_F(LanMenuDlgTest, ShowsAndChangesTheSelection) {
    SetLanguageSetting(24);
    Open();
    OpenMenu();
    ui::CControlUI* english = Button(24);
    ASSERT_EQ(menu_->GetSelected(), english);
    ExpectSelected(english);
    EXPECT_EQ(ChosenText(), english->GetText());

    ui::CControlUI* chinese = Button(118);
    // Clicking a button goes through the main window's SetLanguage, which writes both keys.
    ASSERT_TRUE(chinese->Activate());
    EXPECT_EQ(window_->GetLanguage(), 118);
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"language", u"language", u""), u"118");
    EXPECT_EQ(profile_.GetString(SettingsPath(), u"translate", u"source", u""), u"118");
    EXPECT_EQ(menu_->GetSelected(), chinese);
    ExpectSelected(chinese);
    EXPECT_EQ(ChosenText(), chinese->GetText());
    EXPECT_EQ(english->GetBkColor(), 0u);
    EXPECT_EQ(english->GetTextColor(), 0u);
    EXPECT_EQ(english->GetNormalImage(), u"res\\Translate\\Smallbtn.png");

    int writes = profile_.write_count();
    ASSERT_TRUE(chinese->Activate());
    // Clicking the button already selected writes nothing.
    EXPECT_EQ(profile_.write_count(), writes) << "the selected button changes nothing";

    // Close only hides the menu; the language chosen stays set on the main window.
    ASSERT_TRUE(menu_->FindControl(u"close")->Activate());
    EXPECT_FALSE(menu_->IsWindowVisible());
    EXPECT_EQ(window_->GetLanguage(), 118);
}

TEST_F(LanMenuDlgTest, IndexOutsideTheTableSelectsNothing) {
    // -1, 119 and 500 all fall outside the table: no button is selected and the language code is
    // empty.
    for (int index : {-1, 119, 500}) {
        SCOPED_TRACE(index);
        SetLanguageSetting(index);
        Open();
        OpenMenu();
        EXPECT_EQ(menu_->GetSelected(), nullptr);
        EXPECT_EQ(window_->GetLanguageCode(), u"");
        // Choosing a language from there works as usual.
        ASSERT_TRUE(Button(0)->Activate());
        EXPECT_EQ(window_->GetLanguage(), 0);
        ExpectSelected(Button(0));
        // The menu goes first, since it was created with the window as its parent.
        menu_.reset();
        window_.reset();
    }
}

}  // namespace
}  // namespace parlomo
