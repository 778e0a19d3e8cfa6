// The child runner Apertium goes through: input in, output out, exit codes, the time limit
// ending the whole process group, and bounded output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/web_services/child_pipe.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Whether process `pid` has ended (gone, or a zombie waiting for its reaper).
bool Ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

TEST(RunChild, FeedsTheInputAndCollectsTheOutputBeyondPipeBuffers) {
    std::string input;
    for (int i = 0; input.size() < 300000; ++i) input += "line " + std::to_string(i) + "\n";
    web::ChildResult result = web::RunChild({"cat"}, input, seconds(60), 1 << 20);
    ASSERT_EQ(result.outcome, web::ChildOutcome::kExited) << result.cause;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, input);
}

TEST(RunChild, ReportsExitStatusAndErrorOutput) {
    web::ChildResult result = web::RunChild({"sh", "-c", "echo oops >&2; exit 3"}, "", seconds(60), 1000);
    ASSERT_EQ(result.outcome, web::ChildOutcome::kExited) << result.cause;
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.error_output, "oops\n");
    EXPECT_EQ(result.output, "");
}

TEST(RunChild, AChildThatReadsNothingDoesNotEndTheCaller) {
    // Without care the writes into the closed pipe raise SIGPIPE and end this test program.
    web::ChildResult result = web::RunChild({"true"}, std::string(1 << 20, 'x'), seconds(60), 1000);
    ASSERT_EQ(result.outcome, web::ChildOutcome::kExited) << result.cause;
    EXPECT_EQ(result.exit_status, 0);
}

TEST(RunChild, AMissingProgramFailsWithItsName) {
    web::ChildResult result = web::RunChild({"/no/such/program"}, "x", seconds(60), 1000);
    EXPECT_EQ(result.outcome, web::ChildOutcome::kFailed);
    EXPECT_NE(result.cause.find("/no/such/program"), std::string::npos) << result.cause;
}

TEST(RunChild, TheTimeLimitEndsTheWholeGroup) {
    // The shell starts a second process, prints its id and waits for it; both would run a minute.
    web::ChildResult result = web::RunChild({"sh", "-c", "sleep 60 & echo $!; wait"}, "", seconds(5), 1000);
    EXPECT_EQ(result.outcome, web::ChildOutcome::kTimedOut);
    EXPECT_NE(result.cause.find("5000 ms"), std::string::npos) << result.cause;
    std::string pid = result.output.substr(0, result.output.find('\n'));
    ASSERT_FALSE(pid.empty()) << "the shell did not start its second process within 5 s";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Ended(pid); }, seconds(10))) << "process " << pid << " still runs";
}

TEST(RunChild, EndlessOutputIsCutAndTheChildEnded) {
    web::ChildResult result = web::RunChild({"yes"}, "", seconds(60), 100000);
    EXPECT_EQ(result.outcome, web::ChildOutcome::kFailed);
    EXPECT_NE(result.cause.find("more than 100000 bytes"), std::string::npos) << result.cause;
}

}  // namespace
