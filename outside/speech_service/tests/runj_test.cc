// runj.sh, the launcher Parlomo runs at start-up: starts the speech service and the web
// services once each, in the background, and leaves running ones alone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/nobody_child.h"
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

// The id of the `name` ("speech service", "web services") that a launcher's output says it
// started, or 0.
pid_t StartedPid(const std::string& output, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("started the " + name + R"( \(pid (\d+)\))"))) return 0;
    return static_cast<pid_t>(std::stol(match[1]));
}

// Ends a detached service the launcher started, when the test ends.
struct StopService {
    pid_t pid;
    ~StopService() {
        if (pid > 0) kill(pid, SIGTERM);
    }
};

// The whole reply of the web services to a GET of `target` as Parlomo asks (headers and
// body come in separate pieces, so read until the server closes).
std::string WebRequest(int port, const std::string& target) {
    int fd = testsupport::ConnectLoopback(port);
    if (fd < 0) return "";
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Parlomo: 1\r\nConnection: close\r\n\r\n";
    std::string reply;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        timeval limit{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

constexpr char kOpenGoogle[] = "/qalu/saapi.json?question=open%20google&engineid=2be19b75f5313456c5756612c7b16e75";

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(RunjLauncher, StartsEachServiceOnceAndPassesTheWaveFile) {
    testsupport::TempDir dir;
    // A silent recording source makes every dictation answer "0": proof the file reached the service.
    std::string silence = (dir / "silence.wav").string();
    int status = -1;
    testsupport::RunAndCapture({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", silence, "trim", "0", "1"}, &status);
    ASSERT_EQ(status, 0);

    const int port = testsupport::FreeTcpPort();
    const int web_port = testsupport::FreeTcpPort();
    const std::vector<std::string> env = {"PARLOMO_LOG_DIR=" + (dir / "logs").string(),
                                          "XDG_STATE_HOME=" + (dir / "state").string(),
                                          "PARLOMO_SPEECH_PORT=" + std::to_string(port),
                                          "PARLOMO_SPEECH_WAV=" + silence,
                                          "PARLOMO_WEB_PORT=" + std::to_string(web_port)};
    LauncherRun first = RunLauncher("./runj.sh", env, dir / "first.txt");
    StopService stop_service{StartedPid(first.output, "speech service")};
    StopService stop_web{StartedPid(first.output, "web services")};
    ASSERT_NE(stop_service.pid, 0) << first.output;
    ASSERT_NE(stop_web.pid, 0) << first.output;

    EXPECT_EQ(first.status, 0) << first.output;
    // The launcher waits a moment only; on a busy machine a port may open after it returned.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::TcpPortOpen(port); }, std::chrono::seconds(30)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::TcpPortOpen(web_port); }, std::chrono::seconds(30)));
    ASSERT_EQ(testsupport::TcpExchange(port, "start|en_US", 100), "");
    EXPECT_EQ(testsupport::TcpExchange(port, "stop|1|en_US"), "0");
    EXPECT_NE(WebRequest(web_port, kOpenGoogle).find(R"("value":"https://www.google.com")"), std::string::npos);

    LauncherRun second = RunLauncher("./runj.sh", env, dir / "second.txt");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("the speech service is already running"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("the web services are already running"), std::string::npos) << second.output;

    const std::filesystem::path log = dir / "logs" / "speech_service.log";
    std::string text = ReadFile(log);
    // Every start of the program logs its source before it tries the port.
    EXPECT_EQ(CountOf(text, "WAVE file \"" + silence + "\": "), 1) << text;
    EXPECT_EQ(CountOf(text, "listening on 127.0.0.1:" + std::to_string(port)), 1) << text;
    const std::filesystem::path web_log = dir / "logs" / "web_services.log";
    std::string web_text = ReadFile(web_log);
    EXPECT_EQ(CountOf(web_text, "listening on 127.0.0.1:"), 1) << web_text;
    EXPECT_EQ(CountOf(web_text, "listening on 127.0.0.1:" + std::to_string(web_port)), 1) << web_text;
    EXPECT_EQ(ModeOf(dir / "logs"), 0700u);
    EXPECT_EQ(ModeOf(log), 0600u);
    EXPECT_EQ(ModeOf(web_log), 0600u);

    // Both end cleanly on SIGTERM.
    kill(stop_service.pid, SIGTERM);
    kill(stop_web.pid, SIGTERM);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::TcpPortOpen(port); }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadFile(log).find("stopping") != std::string::npos; }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::TcpPortOpen(web_port); }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadFile(web_log).find("stopping") != std::string::npos; }));
}

// The user nobody listening on 127.0.0.1 on a port of its own choice, until the object goes.
class NobodyListener {
public:
    NobodyListener() {
        int ends[2];
        if (pipe(ends) != 0) return;
        const int write_end = ends[1];
        child_ = std::make_unique<testsupport::NobodyChild>([write_end] {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
                getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                return 1;
            const uint16_t port = ntohs(address.sin_port);
            if (write(write_end, &port, sizeof port) != sizeof port) return 1;
            for (;;) pause();
        });
        close(ends[1]);
        pollfd ready{ends[0], POLLIN, 0};
        uint16_t port = 0;
        if (poll(&ready, 1, 60000) == 1 && read(ends[0], &port, sizeof port) == sizeof port) port_ = port;
        close(ends[0]);
    }
    int port() const { return port_; }

private:
    std::unique_ptr<testsupport::NobodyChild> child_;
    int port_ = 0;
};

// Run as root only. Whatever listens on another user's port could read what Parlomo sends
// it: the launcher says whose it is, starts nothing on it and tells Parlomo by its status;
// the other service starts as usual, logging into a folder of the user's only.
TEST(RunjLauncher, APortServedByAnotherUserIsNotOurs) {
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "only root can start a process of another user";
    testsupport::TempDir dir;
    std::string silence = (dir / "silence.wav").string();
    int status = -1;
    testsupport::RunAndCapture({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", silence, "trim", "0", "1"}, &status);
    ASSERT_EQ(status, 0);
    NobodyListener theirs;
    ASSERT_GT(theirs.port(), 0);
    // What an earlier version left: a log folder and a log open to everyone.
    std::filesystem::create_directories(dir / "logs");
    testsupport::WriteFile(dir / "logs" / "speech_service.log", "an earlier run\n");
    ASSERT_EQ(chmod((dir / "logs").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "logs" / "speech_service.log").c_str(), 0644), 0);

    const int port = testsupport::FreeTcpPort();
    const std::vector<std::string> env = {"PARLOMO_LOG_DIR=" + (dir / "logs").string(),
                                          "PARLOMO_SPEECH_PORT=" + std::to_string(port),
                                          "PARLOMO_SPEECH_WAV=" + silence,
                                          "PARLOMO_WEB_PORT=" + std::to_string(theirs.port())};
    LauncherRun run = RunLauncher("./runj.sh", env, dir / "run.txt");
    StopService stop_service{StartedPid(run.output, "speech service")};
    StopService stop_web{StartedPid(run.output, "web services")};
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("runj.sh: port " + std::to_string(theirs.port()) +
                              " is served by another user (uid 65534); the web services are not started"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(stop_web.pid, 0) << run.output;
    EXPECT_EQ(run.output.find("already running"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "logs" / "web_services.log"));

    ASSERT_NE(stop_service.pid, 0) << run.output;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::TcpPortOpen(port); }, std::chrono::seconds(30)));
    EXPECT_EQ(ModeOf(dir / "logs"), 0700u);
    EXPECT_EQ(ModeOf(dir / "logs" / "speech_service.log"), 0600u);
}

TEST(RunjLauncher, FailsWithAMessageWhenTheProgramIsMissingOrCannotStart) {
    testsupport::TempDir dir;
    std::filesystem::copy_file("runj.sh", dir / "runj.sh");
    const int port = testsupport::FreeTcpPort();
    const int web_port = testsupport::FreeTcpPort();
    const std::vector<std::string> env = {"PARLOMO_LOG_DIR=" + (dir / "logs").string(),
                                          "XDG_STATE_HOME=" + (dir / "state").string(),
                                          "PARLOMO_SPEECH_PORT=" + std::to_string(port),
                                          "PARLOMO_WEB_PORT=" + std::to_string(web_port)};
    LauncherRun missing = RunLauncher((dir / "runj.sh").string(), env, dir / "missing.txt");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("speech_service is missing"), std::string::npos) << missing.output;
    EXPECT_NE(missing.output.find("web_services is missing"), std::string::npos) << missing.output;

    // A service that stops at once (here: an unreadable WAVE file) is reported, not taken for
    // started; the web services start all the same.
    std::vector<std::string> bad_wav = env;
    bad_wav.push_back("PARLOMO_SPEECH_WAV=" + (dir / "no-such.wav").string());
    LauncherRun failed = RunLauncher("./runj.sh", bad_wav, dir / "failed.txt");
    StopService stop_web{StartedPid(failed.output, "web services")};
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_NE(failed.output.find("no-such.wav"), std::string::npos) << failed.output;
    EXPECT_FALSE(testsupport::TcpPortOpen(port));
    EXPECT_NE(stop_web.pid, 0) << failed.output;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::TcpPortOpen(web_port); }, std::chrono::seconds(30)));
}

TEST(RunjLauncher, WebServicesThatCannotStartAreReportedAndTheSpeechServiceStillStarts) {
    testsupport::TempDir dir;
    std::string silence = (dir / "silence.wav").string();
    int status = -1;
    testsupport::RunAndCapture({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", silence, "trim", "0", "1"}, &status);
    ASSERT_EQ(status, 0);
    // Bound and never listened on: nothing serves it, and the web services cannot take it.
    testsupport::ReservedPort taken;
    const int port = testsupport::FreeTcpPort();
    const std::vector<std::string> env = {"PARLOMO_LOG_DIR=" + (dir / "logs").string(),
                                          "XDG_STATE_HOME=" + (dir / "state").string(),
                                          "PARLOMO_SPEECH_PORT=" + std::to_string(port),
                                          "PARLOMO_SPEECH_WAV=" + silence,
                                          "PARLOMO_WEB_PORT=" + std::to_string(taken.port())};
    LauncherRun run = RunLauncher("./runj.sh", env, dir / "run.txt");
    StopService stop_service{StartedPid(run.output, "speech service")};
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the web services stopped at start"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cannot listen on 127.0.0.1:" + std::to_string(taken.port())), std::string::npos)
        << run.output;
    EXPECT_NE(stop_service.pid, 0) << run.output;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::TcpPortOpen(port); }, std::chrono::seconds(30)));
}

}  // namespace
