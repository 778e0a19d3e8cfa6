// The worker pool: work runs in parallel, a finished thread takes the next piece, and
// stopping interrupts what waits and refuses what comes after.
#include "ui/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

namespace ui {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolTest, PiecesOfWorkRunInParallel) {
    WorkerPool pool;
    // Each piece waits until all three have started: one thread per piece, or none ends.
    std::latch all_started(3);
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.Start([&](std::stop_token) {
            all_started.arrive_and_wait();
            ++done;
        }));
    }
    ASSERT_TRUE(pool.WaitIdle(60s));
    EXPECT_EQ(done, 3);
    EXPECT_EQ(pool.Running(), 0);
}

TEST(WorkerPoolTest, AFinishedThreadTakesTheNextPiece) {
    WorkerPool pool;
    std::thread::id first, second;
    ASSERT_TRUE(pool.Start([&](std::stop_token) { first = std::this_thread::get_id(); }));
    ASSERT_TRUE(pool.WaitIdle(60s));
    ASSERT_TRUE(pool.Start([&](std::stop_token) { second = std::this_thread::get_id(); }));
    ASSERT_TRUE(pool.WaitIdle(60s));
    EXPECT_EQ(first, second);
}

TEST(WorkerPoolTest, StopInterruptsWaitingWorkAndRefusesNewWork) {
    WorkerPool pool;
    std::promise<void> waiting;
    std::atomic<bool> stopped{false};
    ASSERT_TRUE(pool.Start([&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        waiting.set_value();
        // Only the stop request can end this wait.
        wake.wait(lock, stop, [] { return false; });
        stopped = stop.stop_requested();
    }));
    waiting.get_future().wait();
    pool.StopAndJoin();  // returns only once the work has ended
    EXPECT_TRUE(stopped);
    EXPECT_EQ(pool.Running(), 0);
    bool ran = false;
    EXPECT_FALSE(pool.Start([&](std::stop_token) { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(WorkerPoolTest, AnExceptionEndsOnlyItsPiece) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Start([](std::stop_token) { throw std::runtime_error("broken"); }));
    ASSERT_TRUE(pool.WaitIdle(60s));
    std::atomic<bool> ran{false};
    ASSERT_TRUE(pool.Start([&](std::stop_token) { ran = true; }));
    ASSERT_TRUE(pool.WaitIdle(60s));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace ui
