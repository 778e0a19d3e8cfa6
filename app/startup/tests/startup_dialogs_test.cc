// The auto-start window, the menu's two auto-start items and the first-run dialog without
// a display, against a private config folder: what each offers, and what each click does
// to the log-on entry.
#include "app/recognition/language_owner.h"
#include "app/shell/menu_dlg.h"
#include "app/startup/auto_restart.h"
#include "app/startup/first_boot_dlg.h"
#include "tests/support/scoped_env.h"
#include "platform/fakes/memory_profile_store.h"
#include "platform/posix/xdg_auto_start.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "tests/support/temp_dir.h"
#include "ui/paint_manager.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// NoLanguages reports index 0 and drops every SetLanguage call, so the menu under test can be
// built without any real language handling.
class NoLanguages : public LanguageOwner {
public:
    int GetLanguage() const override { return 0; }
    void SetLanguage(int) override {}
};

// Members are built in declaration order, so temp_ exists before entry_, messages_ and both
// environment values are derived from it; each test therefore gets a fresh config folder with no
// log-on entry.
class StartupDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialogs name their layouts relative to this path (for example res/FirstBoot.xml), so
        // it must be set before any Create call.
        ui::CPaintManagerUI::SetResourcePath(PARLOMO_APP_SOURCE_DIR);
        // The centring check in TheSecondItemOpensTheAutoStartWindow depends on this 1280 by 1024
        // screen: a window 400 wide is expected at left (1280 - 400) / 2 = 440.
        ui::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0});
    }

    // The entry as the program writes it: this test program's path, then "-auto".
    static std::string OurExecLine() {
        // With no path, the line becomes "Exec=? -auto", which no written entry contains, so the
        // find checks fail rather than match an empty path.
        return "Exec=" + DesktopExecArgument(ProgramPath()).value_or("?") + " -auto\n";
    }
    // Any file or folder at the path counts here; the registered-state checks of the dialogs treat
    // a folder differently.
    bool EntryExists() const { return fs::exists(entry_); }
    // The Exec line names another program, so a test can tell whether a click rewrote or removed
    // this entry, or left it alone.
    void PlaceForeignEntry() const {
        fs::create_directories(entry_.parent_path());
        WriteFile(entry_, "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n");
    }
    // When no message box was shown the file does not exist, the stream fails, the loop never
    // runs, and the result is an empty vector.
    std::vector<std::string> Messages() const {
        std::vector<std::string> lines;
        std::ifstream in(messages_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempDir temp_;
    fs::path entry_ = temp_ / "config" / "autostart" / "ZoviroZovedovovu.desktop";
    fs::path messages_ = temp_ / "messages.txt";
    ScopedEnv config_{"XDG_CONFIG_HOME", (temp_ / "config").string()};
    // Message boxes land in this file instead of the log.
    ScopedEnv message_log_{"PARLOMO_MESSAGE_LOG", messages_.string()};
};

// The config folder starts empty, so the first check must report no entry; removing must delete
// the file itself, not only its Exec line.
TEST_F(StartupDialogsTest, TheOperationsNameThisProgram) {
    CAutoRestart auto_start;
    EXPECT_FALSE(auto_start.IsAutoStartRegistered());
    ASSERT_TRUE(auto_start.RegisterAutoStart());
    EXPECT_TRUE(auto_start.IsAutoStartRegistered());
    EXPECT_NE(ReadFile(entry_).find(OurExecLine()), std::string::npos) << ReadFile(entry_);
    EXPECT_TRUE(auto_start.RemoveAutoStart());
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(auto_start.IsAutoStartRegistered());
}

TEST_F(StartupDialogsTest, AutoRestartOffersOnlyTheButtonThatApplies) {
    // Both rounds share one fixture, in the order false, then true, so each round must reset what
    // the previous one left behind.
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        std::error_code ec;
        // Removing the file makes each round's Messages() hold only that round's message boxes;
        // the error_code overload does not throw when the file is absent.
        fs::remove(messages_, ec);
        // This overwrites the entry that the first round's Ok click wrote with a foreign one,
        // which still counts as registered.
        if (registered) PlaceForeignEntry();
        CAutoRestart dialog;
        ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
        dialog.ShowWindow(true, true);
        ui::CControlUI* ok = dialog.FindControl(u"Ok_btn");
        ui::CControlUI* cancel = dialog.FindControl(u"cancel_btn");
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        // Exactly one button is enabled, chosen from whether an entry exists when the window is
        // shown.
        EXPECT_EQ(ok->IsEnabled(), !registered);
        EXPECT_EQ(cancel->IsEnabled(), registered);
        ui::CControlUI* unavailable = registered ? ok : cancel;
        ui::CControlUI* offered = registered ? cancel : ok;
        // Activate returns false for a disabled control, and the entry must stay as it was.
        EXPECT_FALSE(unavailable->Activate()) << "a disabled button takes no click";
        EXPECT_EQ(EntryExists(), registered);

        ASSERT_TRUE(offered->Activate());
        EXPECT_EQ(EntryExists(), !registered);
        // After the click the enabled states swap, matching the entry's new state, even though the
        // window is already closed.
        EXPECT_EQ(ok->IsEnabled(), registered) << "the other button is offered now";
        EXPECT_EQ(cancel->IsEnabled(), !registered);
        EXPECT_FALSE(dialog.IsWindowVisible()) << "closed";
        // Registering shows one message box, written to the file as UTF-8; removing shows none.
        const std::vector<std::string> told =
            registered ? std::vector<std::string>{} : std::vector<std::string>{Utf16ToUtf8(kAutoStartSetMessage)};
        EXPECT_EQ(Messages(), told);
        if (!registered) {
            EXPECT_NE(ReadFile(entry_).find(OurExecLine()), std::string::npos);
        }
    }
}

// Each round checks that a failed write or delete keeps the window open with the same button
// offered, so the user can try again.
TEST_F(StartupDialogsTest, AutoRestartStaysWhenTheEntryCannotBeChanged) {
    // The entry's place is a folder: it can be neither written nor deleted.
    fs::create_directories(entry_);
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        // In the first round a folder does not count as an entry, so Ok_btn is offered as usual.
        CAutoRestart dialog;
        ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
        if (registered) {
            // The folder in the entry's place does not count as an entry: offered by hand.
            dialog.FindControl(u"cancel_btn")->SetEnabled(true);
        }
        dialog.ShowWindow(true, true);
        ui::CControlUI* button = dialog.FindControl(registered ? u"cancel_btn" : u"Ok_btn");
        // The button is enabled, so Activate succeeds; the failure shows only in the window's
        // state afterwards.
        ASSERT_TRUE(button->Activate());
        EXPECT_TRUE(dialog.IsWindowVisible()) << "the dialog stays";
        EXPECT_TRUE(button->IsEnabled()) << "and offers the same again";
        EXPECT_TRUE(fs::is_directory(entry_));
    }
    // A failed change shows no message box in either round.
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// Closing must neither register nor remove, so the foreign entry keeps its own Exec line.
TEST_F(StartupDialogsTest, AutoRestartCloseChangesNothing) {
    PlaceForeignEntry();
    CAutoRestart dialog;
    ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
    dialog.ShowWindow(true, true);
    ASSERT_TRUE(dialog.FindControl(u"close")->Activate());
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_NE(ReadFile(entry_).find("Exec=/usr/bin/other"), std::string::npos);
}

class MenuAutoStartTest : public StartupDialogsTest {
protected:
    // The menu reads the entry's state when it is created, so callers place or remove the entry
    // before calling Open; each call replaces menu_ and destroys the previous menu.
    void Open() {
        menu_ = std::make_unique<CMenuDlg>(profile_, languages_, nullptr);
        ASSERT_TRUE(menu_->Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << menu_->GetCreateError();
        menu_->ShowWindow(true, true);
        item_ = menu_->FindControl(u"AutoRestartBtn");
        ASSERT_NE(item_, nullptr);
    }

    MemoryProfileStore profile_;
    NoLanguages languages_;
    std::unique_ptr<CMenuDlg> menu_;
    ui::CControlUI* item_ = nullptr;
};

TEST_F(MenuAutoStartTest, TheItemShowsTheStateAtTheStart) {
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        if (registered) PlaceForeignEntry();
        Open();
        // In the registered round the foreign entry placed just before Open is enough for the On
        // text.
        EXPECT_EQ(item_->GetText(), registered ? kAutoStartOnText : kAutoStartOffText);
    }
}

TEST_F(MenuAutoStartTest, AClickTogglesTheEntryAndTheText) {
    Open();
    ASSERT_EQ(item_->GetText(), kAutoStartOffText);
    // The menu stays open, so the same item can be clicked again and must follow the entry's new
    // state.
    ASSERT_TRUE(item_->Activate());
    EXPECT_EQ(item_->GetText(), kAutoStartOnText);
    ASSERT_TRUE(EntryExists());
    EXPECT_NE(ReadFile(entry_).find(OurExecLine()), std::string::npos);
    EXPECT_TRUE(menu_->IsWindowVisible()) << "the menu stays open";

    ASSERT_TRUE(item_->Activate());
    EXPECT_EQ(item_->GetText(), kAutoStartOffText);
    EXPECT_FALSE(EntryExists());
    EXPECT_TRUE(menu_->IsWindowVisible());

    // An entry of another program counts: the click removes it.
    PlaceForeignEntry();
    // The item already showed Off, yet the click removes the entry, so the click acts on whether
    // an entry exists when clicked, not on the text the item showed.
    ASSERT_TRUE(item_->Activate());
    EXPECT_EQ(item_->GetText(), kAutoStartOffText);
    EXPECT_FALSE(EntryExists());
}

TEST_F(MenuAutoStartTest, TheTextFollowsTheClickEvenWhenTheEntryCannotBeWritten) {
    WriteFile(temp_ / "file", "x");
    // The config folder now lies below a regular file, so the autostart folder cannot be created;
    // this value overrides the fixture's for the rest of the test.
    ScopedEnv unreachable("XDG_CONFIG_HOME", (temp_ / "file" / "config").string());
    Open();
    ASSERT_TRUE(item_->Activate());
    EXPECT_EQ(item_->GetText(), kAutoStartOnText);
    // The text still turns On, so it shows the click rather than the outcome; a fresh CAutoRestart
    // confirms that nothing was written.
    EXPECT_FALSE(CAutoRestart().IsAutoStartRegistered());
}

TEST_F(MenuAutoStartTest, TheSecondItemOpensTheAutoStartWindow) {
    PlaceForeignEntry();
    Open();
    // The window is created only by the click, not with the menu.
    EXPECT_EQ(menu_->GetAutoRestartWindow(), nullptr);
    ASSERT_TRUE(menu_->FindControl(u"AutoRestartBtn1")->Activate());
    CAutoRestart* window = menu_->GetAutoRestartWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsCreated());
    EXPECT_FALSE(menu_->IsWindowVisible()) << "the menu hides under its window";
    // The foreign entry makes the window offer only removal.
    EXPECT_TRUE(window->FindControl(u"cancel_btn")->IsEnabled());
    EXPECT_FALSE(window->FindControl(u"Ok_btn")->IsEnabled());
    ui::Rect r = window->GetWindowRect();
    // Integer division: a window 401 wide is expected at left (1280 - 401) / 2 = 439.
    EXPECT_EQ(r.left, (1280 - r.width()) / 2) << "centred";
    EXPECT_EQ(r.top, (1024 - r.height()) / 2);
}

// The two callbacks stand in for the application: they count calls, and the first also records
// whether an entry existed when it ran, which is how the tests check that the main window comes
// before registration.
class FirstBootTest : public StartupDialogsTest {
protected:
    void Open() {
        dialog_ = std::make_unique<CFirstBootDlg>(
            [this] {
                ++main_windows_;
                // The main window exists before auto-start is registered.
                entry_at_main_window_ = EntryExists();
                // Returning false makes OpenNow skip registration, although the dialog still
                // closes.
                return main_window_opens_;
            },
            [this] { ++ends_; });
        ASSERT_TRUE(dialog_->Create(nullptr, u"", ui::UI_WNDSTYLE_FRAME, 0x100)) << dialog_->GetCreateError();
        // Unlike the other dialogs here, no ShowWindow call comes before this check.
        ASSERT_TRUE(dialog_->IsWindowVisible());
        ASSERT_NE(dialog_->FindControl(u"NowOpen"), nullptr);
        ASSERT_NE(dialog_->FindControl(u"autoRestart"), nullptr);
    }
    bool Click(const char16_t* name) { return dialog_->FindControl(name)->Activate(); }
    std::u16string ChoiceText() const { return dialog_->FindControl(u"autoRestart")->GetText(); }

    bool main_window_opens_ = true;
    int main_windows_ = 0;
    bool entry_at_main_window_ = false;
    int ends_ = 0;
    std::unique_ptr<CFirstBootDlg> dialog_;
};

// The choice starts at 1, and each click flips it between 1 and 0; three clicks give 0, 1, 0.
TEST_F(FirstBootTest, TheChoiceTogglesItsText) {
    Open();
    EXPECT_EQ(dialog_->GetAutoStartChoice(), 1);
    EXPECT_EQ(ChoiceText(), kAutoStartChoiceOnText) << "the layout shows the choice it starts with";
    const struct {
        int choice;
        const char16_t* text;
    } steps[] = {{0, kAutoStartChoiceOffText}, {1, kAutoStartChoiceOnText}, {0, kAutoStartChoiceOffText}};
    for (const auto& step : steps) {
        ASSERT_TRUE(Click(u"autoRestart"));
        EXPECT_EQ(dialog_->GetAutoStartChoice(), step.choice);
        EXPECT_EQ(ChoiceText(), step.text);
    }
    EXPECT_EQ(main_windows_, 0);
    EXPECT_FALSE(EntryExists()) << "toggling alone writes nothing";
    EXPECT_TRUE(dialog_->IsWindowVisible());
}

// The number of toggles decides the choice: 0 or 2 leave it at 1 and register, 1 sets it to 0; the
// last case keeps the choice at 1 but registers nothing because the main window callback returns
// false.
TEST_F(FirstBootTest, NowOpenOpensTheMainWindowThenRegistersWhenChosen) {
    const struct {
        const char* name;
        int toggles;
        bool main_window_opens;
        bool registered;
    } cases[] = {
        {"choice on", 0, true, true},
        {"choice switched off", 1, true, false},
        {"switched off and on again", 2, true, true},
        {"main window cannot be created", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case must start with no entry, because the earlier cases may have registered.
        fs::remove(entry_, ec);
        main_windows_ = 0;
        ends_ = 0;
        main_window_opens_ = c.main_window_opens;
        // Open makes a new dialog, so answered_ is false again and the choice is back at 1 for
        // every case.
        Open();
        for (int i = 0; i < c.toggles; ++i) ASSERT_TRUE(Click(u"autoRestart"));
        ASSERT_TRUE(Click(u"NowOpen"));
        EXPECT_EQ(main_windows_, 1);
        // The callback runs before RegisterAutoStart, so it always sees no entry.
        EXPECT_FALSE(entry_at_main_window_) << "the main window comes first";
        EXPECT_EQ(EntryExists(), c.registered);
        if (c.registered) {
            EXPECT_NE(ReadFile(entry_).find(OurExecLine()), std::string::npos);
        }
        EXPECT_FALSE(dialog_->IsWindowVisible()) << "closed";
        // OpenNow never calls end_program_, even when the main window fails.
        EXPECT_EQ(ends_, 0) << "the application ends itself when its window fails";
        // A second click (a queued double click) changes nothing.
        dialog_->ShowWindow(true, true);
        // answered_ is already set, so OpenNow returns early; the click still reports success
        // because the button is enabled.
        ASSERT_TRUE(Click(u"NowOpen"));
        EXPECT_EQ(main_windows_, 1);
    }
}

// A folder in the entry's place makes registration fail; OpenNow ignores the result and closes as
// usual, without ending the program.
TEST_F(FirstBootTest, ARegistrationThatFailsIsIgnored) {
    fs::create_directories(entry_);
    Open();
    ASSERT_TRUE(Click(u"NowOpen"));
    EXPECT_EQ(main_windows_, 1);
    EXPECT_FALSE(dialog_->IsWindowVisible());
    EXPECT_EQ(ends_, 0);
}

TEST_F(FirstBootTest, TheCloseButtonEndsTheProgram) {
    Open();
    ASSERT_TRUE(Click(u"close"));
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(main_windows_, 0);
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(dialog_->IsWindowVisible());
    // Once ended, "NowOpen" (still queued) does not bring the main window.
    dialog_->ShowWindow(true, true);
    // Dismiss set answered_, so this click neither opens the main window nor ends the program a
    // second time.
    ASSERT_TRUE(Click(u"NowOpen"));
    EXPECT_EQ(main_windows_, 0);
    EXPECT_EQ(ends_, 1);
}

}  // namespace
}  // namespace parlomo
