// Timers, modal runs and hand-over to the UI thread on a Qt event loop without a display
// (QCoreApplication only: nothing is drawn).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "ui/tests/test_window.h"
#include "ui/ui_thread.h"

namespace ui {
namespace {

using test_support::TestWindow;

class EventLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ui_event_loop_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void SetUp() override {
        test_support::PrepareResources(dir);
        ASSERT_TRUE(window.Create(nullptr, u"", 0, 0)) << window.GetCreateError();
    }
    // Runs the event loop until `done` or 5 s pass (a safety bound, not a measurement).
    static bool RunUntil(const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }
    static void RunFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    static QCoreApplication* app;
    testsupport::TempDir dir;
    TestWindow window;
};

QCoreApplication* EventLoop::app = nullptr;

TEST_F(EventLoop, QtTimersFireByIdAndKilledOnesDoNot) {
    window.SetTimer(17, 20);
    window.SetTimer(18, 40);
    window.SetTimer(19, 30);
    window.KillTimer(19);
    ASSERT_TRUE(RunUntil([&] { return window.timers.size() >= 2; }));
    // Let the killed timer's period pass several times over.
    RunFor(200);
    EXPECT_EQ(window.timers, (std::vector<std::uint32_t>{17, 18}));
    EXPECT_FALSE(window.IsTimerActive(17));
}

TEST_F(EventLoop, ShowModalReturnsTheResultGivenToClose) {
    window.close_timer = 5;
    window.close_result = 42;
    window.SetTimer(5, 10);
    EXPECT_EQ(window.ShowModal(), 42);
    EXPECT_FALSE(window.IsModalRunning());
    EXPECT_FALSE(window.IsWindowVisible());
    // A second run works the same.
    window.close_result = 7;
    window.SetTimer(5, 10);
    EXPECT_EQ(window.ShowModal(), 7);
}

TEST_F(EventLoop, WorkPostedByAWorkerRunsOnTheUiThreadInOrder) {
    const std::thread::id ui_thread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> worker_was_ui{true};
    std::thread::id ran_on;
    std::thread worker([&] {
        worker_was_ui = IsUiThread();
        for (int i = 0; i < 50; ++i) {
            PostToUiThread([&order, &ran_on, i] {
                order.push_back(i);
                ran_on = std::this_thread::get_id();
            });
        }
        // Timers and messages from a worker are handed over the same way.
        window.SetTimer(30, 10);
        window.PostMessage({WM_USER + 1, 2, 3});
    });
    worker.join();
    EXPECT_FALSE(worker_was_ui);
    EXPECT_TRUE(IsUiThread());
    ASSERT_TRUE(RunUntil([&] { return order.size() == 50 && !window.timers.empty(); }));
    EXPECT_EQ(ran_on, ui_thread);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(window.timers, (std::vector<std::uint32_t>{30}));
    bool posted_seen = false;
    for (const auto& m : window.messages) posted_seen |= m.message == WM_USER + 1 && m.wParam == 2 && m.lParam == 3;
    EXPECT_TRUE(posted_seen);
}

TEST_F(EventLoop, WorkForAWindowThatIsGoneIsDropped) {
    auto doomed = std::make_unique<TestWindow>();
    ASSERT_TRUE(doomed->Create(nullptr, u"", 0, 0));
    TestWindow* raw = doomed.get();
    std::thread([raw] {
        raw->PostMessage({WM_USER, 0, 0});
        raw->SetTimer(1, 10);
    }).join();
    doomed.reset();
    bool after = false;
    PostToUiThread([&after] { after = true; });
    EXPECT_TRUE(RunUntil([&] { return after; }));  // and no crash meanwhile
}

TEST_F(EventLoop, AnExceptionInPostedWorkIsContained) {
    bool next_ran = false;
    PostToUiThread([] { throw std::runtime_error("boom"); });
    PostToUiThread([&next_ran] { next_ran = true; });
    EXPECT_TRUE(RunUntil([&] { return next_ran; }));
}

TEST_F(EventLoop, WorkHandedToTheUiThreadRunsThereOnlyWhileTheWindowLives) {
    // From a worker: the task runs later, on the UI thread, in posting order.
    std::vector<int> ran;
    std::atomic<bool> on_ui_thread{true};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) window.RunOnUiThread([&, i] {
            on_ui_thread = on_ui_thread && IsUiThread();
            ran.push_back(i);
        });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "queued, not run on the worker";
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(on_ui_thread);

    // A runner kept by a worker beyond its window drops what it is given.
    auto doomed = std::make_unique<TestWindow>();
    ASSERT_TRUE(doomed->Create(nullptr, u"", 0, 0)) << doomed->GetCreateError();
    WindowImplBase::UiRunner runner = doomed->UiThreadRunner();
    bool late = false;
    std::thread before_close([&] { runner([&] { late = true; }); });
    before_close.join();
    doomed.reset();  // the task is queued, its window gone
    std::thread after_close([&] { runner([&] { late = true; }); });
    after_close.join();
    RunFor(50);
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace ui
