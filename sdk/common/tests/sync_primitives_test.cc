// CVuThreadMutex re-enters on one thread and excludes others; CVuEvent resets itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sdk/common/vu_event.h"
#include "sdk/common/vu_thread_mutex.h"

namespace {

TEST(CVuThreadMutex, ReentersAndExcludes) {
    CVuThreadMutex mutex;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CVuAutoLock outer(mutex);
                CVuAutoLock inner(mutex);  // re-entry on the same thread must not deadlock
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
}

TEST(CVuEvent, AutoResetsAndTimesOut) {
    CVuEvent event;
    EXPECT_FALSE(event.Wait(10));  // initially unsignalled
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(10));  // the successful wait cleared it
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(CVuEvent, WakesAWaitingThread) {
    CVuEvent event;
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = event.Wait(-1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

}  // namespace
