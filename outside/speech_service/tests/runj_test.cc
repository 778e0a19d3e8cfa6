// runj.sh, the launcher Parlomo runs at start-up: starts the service once, in the
// background, and leaves a running one alone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::ReadFile;

struct LauncherRun {
    int status;
    std::string output;
};

LauncherRun RunLauncher(const std::string& launcher, const std::vector<std::string>& env, const std::filesystem::path& output) {
    testsupport::ChildProcess child({launcher}, env, output.string());
    int status = child.wait(std::chrono::seconds(15));
    return {status, ReadFile(output)};
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(RunjLauncher, StartsTheServiceOnceAndPassesTheWaveFile) {
    testsupport::TempDir dir;
    // A silent recording source makes every dictation answer "0": proof the file reached the service.
    std::string silence = (dir / "silence.wav").string();
    int status = -1;
    testsupport::RunAndCapture({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", silence, "trim", "0", "1"}, &status);
    ASSERT_EQ(status, 0);

    const int port = testsupport::FreeTcpPort();
    const std::vector<std::string> env = {"PARLOMO_LOG_DIR=" + (dir / "logs").string(),
                                          "PARLOMO_SPEECH_PORT=" + std::to_string(port),
                                          "PARLOMO_SPEECH_WAV=" + silence};
    LauncherRun first = RunLauncher("./runj.sh", env, dir / "first.txt");
    std::smatch pid_match;
    ASSERT_TRUE(std::regex_search(first.output, pid_match, std::regex(R"(pid (\d+))"))) << first.output;
    const pid_t pid = std::stoi(pid_match[1]);
    struct StopService {
        pid_t pid;
        ~StopService() { kill(pid, SIGTERM); }
    } stop_service{pid};

    EXPECT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(testsupport::TcpPortOpen(port));
    ASSERT_EQ(testsupport::TcpExchange(port, "start|en_US", 100), "");
    EXPECT_EQ(testsupport::TcpExchange(port, "stop|1|en_US"), "0");

    LauncherRun second = RunLauncher("./runj.sh", env, dir / "second.txt");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("already running"), std::string::npos) << second.output;

    const std::filesystem::path log = dir / "logs" / "speech_service.log";
    std::string text = ReadFile(log);
    // Every start of the program logs its source before it tries the port.
    EXPECT_EQ(CountOf(text, "WAVE file \"" + silence + "\": "), 1) << text;
    EXPECT_EQ(CountOf(text, "listening on 127.0.0.1:" + std::to_string(port)), 1) << text;

    // The service ends cleanly on SIGTERM.
    kill(pid, SIGTERM);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::TcpPortOpen(port); }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadFile(log).find("stopping") != std::string::npos; }));
}

TEST(RunjLauncher, FailsWithAMessageWhenTheProgramIsMissingOrCannotStart) {
    testsupport::TempDir dir;
    std::filesystem::copy_file("runj.sh", dir / "runj.sh");
    const int port = testsupport::FreeTcpPort();
    const std::vector<std::string> env = {"PARLOMO_LOG_DIR=" + (dir / "logs").string(),
                                          "PARLOMO_SPEECH_PORT=" + std::to_string(port)};
    LauncherRun missing = RunLauncher((dir / "runj.sh").string(), env, dir / "missing.txt");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("speech_service is missing"), std::string::npos) << missing.output;

    // A service that stops at once (here: an unreadable WAVE file) is reported, not taken for started.
    std::vector<std::string> bad_wav = env;
    bad_wav.push_back("PARLOMO_SPEECH_WAV=" + (dir / "no-such.wav").string());
    LauncherRun failed = RunLauncher("./runj.sh", bad_wav, dir / "failed.txt");
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_NE(failed.output.find("no-such.wav"), std::string::npos) << failed.output;
    EXPECT_FALSE(testsupport::TcpPortOpen(port));
}

}  // namespace
