// The custom command window without a display: what Add stores, and what it refuses with
// a message (message boxes go to a message log).
#include "app/text/custom_dlg.h"
#include "app/text/wide_escape.h"
#include "platform/fakes/memory_profile_store.h"
#include "platform/program_paths.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>

namespace parlomo {
namespace {

class CustomDlgTest : public ::testing::Test {
protected:
    // QCoreApplication keeps argc and argv by reference, so they are static and outlive it; one
    // application serves the whole suite.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "text_custom_dlg_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void SetUp() override {
        ui::CPaintManagerUI::SetResourcePath(PARLOMO_APP_SOURCE_DIR);
        // Each test sets the skin resource path and a headless screen before any dialog is
        // created.
        ui::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0});
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "messages.txt");
        // A missing log file gives no lines, which is what a case with no message expects.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static void Type(CCustomDlg& dialog, const char16_t* field, const std::u16string& text) {
        // The cast assumes the named control is an edit box.
        static_cast<ui::CEditUI*>(dialog.FindControl(field))->SetTextByUser(text);
    }

    static QCoreApplication* app;
    testsupport::TempDir dir_;
    // Declared after dir_ so that the directory exists when its path is built: members are
    // initialized in declaration order.
    testsupport::ScopedEnv message_log_{"PARLOMO_MESSAGE_LOG", (dir_ / "messages.txt").string()};
    MemoryProfileStore profile_;
};

QCoreApplication* CustomDlgTest::app = nullptr;

TEST_F(CustomDlgTest, AWordTheSettingsCannotHoldIsRefusedWithAMessage) {
    // "  [padded" shows that leading spaces do not hide a refused first character; brackets or
    // semicolons later in a word are stored.
    const struct {
        std::u16string word;
        bool stored;
    } cases[] = {
        {u"[music]", false},
        {u";notes", false},
        {u"  [padded", false},
        {u"music [live]", true},
        {u"notes;memos", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word.begin(), c.word.end()));
        // Removing the log gives each case only its own messages.
        std::remove((dir_ / "messages.txt").c_str());
        // Every case shares profile_, so rows accumulate; each case compares the count before and
        // after Add rather than against a fixed number.
        CCustomDlg dialog(profile_);
        ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
        ASSERT_TRUE(dialog.FindControl(u"WebBtn")->Activate());
        Type(dialog, u"CommandWord", c.word);
        Type(dialog, u"Path", u"https://example.org");
        const int rows = dialog.row_count();
        ASSERT_TRUE(dialog.FindControl(u"AddBtn")->Activate());
        EXPECT_EQ(dialog.row_count(), rows + (c.stored ? 1 : 0));
        std::vector<std::string> expected;
        if (!c.stored) {
            const std::u16string message = kCommandWordRefusedMessage;
            // Copying char by char narrows the message; this works because the text is ASCII.
            expected.push_back(std::string(message.begin(), message.end()));
        }
        EXPECT_EQ(Messages(), expected);
    }
}

}  // namespace
}  // namespace parlomo
