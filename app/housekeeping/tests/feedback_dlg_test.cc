// The feedback window without a display, on a Qt event loop, sending through the program's
// real web requests to a loopback HTTP server that answers as each case needs. Message
// boxes go to a message log.
#include "app/housekeeping/feedback_dlg.h"
#include "app/text/web_requests.h"
#include "platform/fakes/memory_profile_store.h"
#include "platform/program_paths.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

namespace parlomo {
namespace {

using namespace std::chrono_literals;

class FeedbackDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "housekeeping_feedback_tests";
        static char* argv[] = {name, nullptr};
        // QCoreApplication keeps references to argc and argv, so both are static and outlive it.
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void SetUp() override {
        ui::CPaintManagerUI::SetResourcePath(PARLOMO_APP_SOURCE_DIR);
        ui::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0});
        server_.routes().Post("/feedback.json", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                targets_.push_back(req.target);
            }
            // The handler runs on the server's thread, which is why status_ and hold_ are atomics
            // and targets_ is guarded by the mutex. A held request waits up to 60 s for release_.
            if (hold_) held_.wait_for(60s);
            res.status = status_;
            res.set_content(answer_, "application/json");
        });
        server_.Start();
        // Stores the server's address under [services] reports in the settings file that the
        // dialog reads through ServiceBaseUrl, so the feedback is posted here.
        ASSERT_TRUE(profile_.Write(SettingsPath(), u"services", u"reports", server_.Url("")));
    }

    // Runs the event loop until `done` (bounded by a minute, a safety net only).
    static bool RunUntil(const std::function<bool()>& done) {
        // Polling every 5 ms inside a nested event loop lets queued UI tasks, such as the dialog's
        // answer, run meanwhile.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Checking `done` again tells a real finish from the one-minute timeout.
        return done();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> lines;
        // Each message box adds a line to the file named by PARLOMO_MESSAGE_LOG. A missing file
        // yields no lines.
        std::ifstream in(dir_ / "messages.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    void Type(CFeedbackDlg& dialog, const char16_t* field, const std::u16string& text) {
        static_cast<ui::CEditUI*>(dialog.FindControl(field))->SetTextByUser(text);
    }

    static QCoreApplication* app;
    testsupport::TempDir dir_;
    // Members are built in declaration order, so dir_ exists before its path is put into the
    // environment.
    testsupport::ScopedEnv message_log_{"PARLOMO_MESSAGE_LOG", (dir_ / "messages.txt").string()};
    MemoryProfileStore profile_;
    WebRequestClient web_;
    testsupport::LoopbackHttpServer server_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::atomic<int> status_{200};
    std::string answer_;
    std::atomic<bool> hold_{false};
    std::promise<void> release_;
    std::shared_future<void> held_ = release_.get_future().share();
    // A new hold for the next request, while none is held.
    void HoldAgain() {
        // A promise can be fulfilled only once, so each held case needs a fresh promise and
        // future.
        release_ = std::promise<void>();
        held_ = release_.get_future().share();
        hold_ = true;
    }
};

QCoreApplication* FeedbackDlgTest::app = nullptr;

// Each case opens a new dialog, fills all three fields and submits. It then checks that exactly
// one request went out, which messages appeared, and whether the window is still visible.
TEST_F(FeedbackDlgTest, TheAnswerDecidesWhatTheWindowDoes) {
    const struct {
        const char* name;
        int status;
        const char* answer;
        std::vector<std::string> messages;
        bool stays;
    } cases[] = {
        {"accepted", 200, R"({"rc":"0"})", {"反馈成功"}, false},
        {"refused", 200, R"({"rc":"1"})", {"反馈失败"}, true},
        {"rc not a text", 200, R"({"rc":0})", {}, true},
        {"server error", 500, R"({"rc":"0"})", {}, true},
        {"not JSON", 200, "<html>", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty message log and counts requests from here, so earlier
        // cases do not leak into its results.
        std::remove((dir_ / "messages.txt").c_str());
        status_ = c.status;
        answer_ = c.answer;
        const size_t asked = Targets().size();
        CFeedbackDlg dialog(profile_, web_);
        ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
        dialog.ShowWindow(true, true);
        Type(dialog, u"title", u"标题");
        Type(dialog, u"phone", u"123");
        Type(dialog, u"content", u"hello world");
        ASSERT_TRUE(dialog.FindControl(u"SubmitBtn")->Activate());
        // sending() turns false only in OnAnswer, so this waits until the answer has reached the
        // UI thread.
        ASSERT_TRUE(RunUntil([&] { return !dialog.sending(); })) << "no answer";
        EXPECT_EQ(Targets().size(), asked + 1);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(dialog.IsWindowVisible(), c.stays);
        if (c.stays) {
            EXPECT_EQ(dialog.FindControl(u"content")->GetText(), u"hello world") << "the fields are kept";
        }
    }
    // Chinese arrives as UTF-8 percent-encoded, lower-case.
    EXPECT_EQ(Targets().back(), "/feedback.json?feedback_content=%e6%a0%87%e9%a2%98%7c123%7chello%20world"
                                "&uuid=0&customerChannel=Parlomo");
}

// [1,2] is valid JSON but not an object, so asking it for "rc" throws. The reader's message, which
// names objectValue, is shown and the window stays. %7c is the encoded "|" between the empty
// fields.
TEST_F(FeedbackDlgTest, ATopLevelThatIsNoObjectShowsTheReadersWords) {
    answer_ = "[1,2]";
    CFeedbackDlg dialog(profile_, web_);
    ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
    dialog.ShowWindow(true, true);
    ASSERT_TRUE(dialog.FindControl(u"SubmitBtn")->Activate());
    ASSERT_TRUE(RunUntil([&] { return !dialog.sending(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("objectValue"), std::string::npos) << Messages()[0];
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(Targets().back(), "/feedback.json?feedback_content=%7c%7c&uuid=0&customerChannel=Parlomo")
        << "empty fields are sent empty";
}

TEST_F(FeedbackDlgTest, TheWindowKeepsServingWhileTheServerIsSlow) {
    // hold_ is set before any request is sent, so the first request waits in the handler.
    hold_ = true;
    answer_ = R"({"rc":"0"})";
    CFeedbackDlg dialog(profile_, web_);
    ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
    dialog.ShowWindow(true, true);
    ASSERT_TRUE(dialog.FindControl(u"SubmitBtn")->Activate());
    ASSERT_TRUE(RunUntil([&] { return Targets().size() == 1; })) << "the request never arrived";
    // The UI thread runs on: a timer fires, the cancel button is there to use, and a second
    // submit is refused while the first waits.
    bool ticked = false;
    // The timer firing shows that the event loop keeps running while the request is held.
    QTimer::singleShot(10, [&] { ticked = true; });
    EXPECT_TRUE(RunUntil([&] { return ticked; }));
    EXPECT_TRUE(dialog.sending());
    EXPECT_FALSE(dialog.FindControl(u"SubmitBtn")->IsEnabled());
    // Whether or not the disabled button passes this click on, the request count below must stay
    // at 1.
    dialog.FindControl(u"SubmitBtn")->Activate();
    // Releasing the handler lets the first request finish with {"rc":"0"}.
    release_.set_value();
    ASSERT_TRUE(RunUntil([&] { return !dialog.sending(); }));
    EXPECT_EQ(Targets().size(), 1u) << "the second submit went out";
    EXPECT_EQ(Messages(), std::vector<std::string>{"反馈成功"});
}

// The user gives up while the request runs: whatever the answer, no message and the window
// stays closed.
TEST_F(FeedbackDlgTest, AnAnswerAfterTheWindowClosedIsOnlyLogged) {
    // Each button is tried with a refusal, and Cancel also with an acceptance and close with a
    // non-object answer, covering every kind that would otherwise show a message.
    const struct {
        const char16_t* button;
        const char* answer;
    } cases[] = {
        {u"CancelBtn", R"({"rc":"1"})"},
        {u"close", R"({"rc":"1"})"},
        {u"CancelBtn", R"({"rc":"0"})"},
        {u"close", "[1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer));
        std::remove((dir_ / "messages.txt").c_str());
        // The request is held so that the button is pressed while the answer is still outstanding.
        HoldAgain();
        answer_ = c.answer;
        const size_t asked = Targets().size();
        CFeedbackDlg dialog(profile_, web_);
        ASSERT_TRUE(dialog.Create(nullptr, u"", ui::UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
        dialog.ShowWindow(true, true);
        ASSERT_TRUE(dialog.FindControl(u"SubmitBtn")->Activate());
        ASSERT_TRUE(RunUntil([&] { return Targets().size() == asked + 1; })) << "the request never arrived";
        ASSERT_TRUE(dialog.FindControl(c.button)->Activate());
        EXPECT_FALSE(dialog.IsWindowVisible());
        release_.set_value();
        // OnAnswer resets sending_ before it looks at closed_, so the wait ends even though the
        // answer is only logged.
        ASSERT_TRUE(RunUntil([&] { return !dialog.sending(); })) << "no answer";
        // No message box at all, not even for an accepted answer or an unreadable one.
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        EXPECT_FALSE(dialog.IsWindowVisible()) << "the window came back";
    }
}

}  // namespace
}  // namespace parlomo
