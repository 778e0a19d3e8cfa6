// The bound on the program's end: a teardown that hangs (a worker blocked in a stop the
// service holds) no longer keeps the process alive, and one that finishes ends the watch.
#include "app/shell/exit_deadline.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

namespace parlomo {
namespace {

using namespace std::chrono_literals;

TEST(ExitDeadlineDeathTest, AHangingTeardownEndsWithTheProgramsExitCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ExitDeadline deadline(50ms, 7);
            for (;;) pause();  // a teardown that never returns
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(ExitDeadlineDeathTest, ATeardownDoneInTimeReturnsAsUsual) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { ExitDeadline deadline(std::chrono::hours(1), 7); }
            std::_Exit(3);  // reached only because the watch ended with the object
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace parlomo
