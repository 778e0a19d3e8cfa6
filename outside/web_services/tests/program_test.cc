// The web_services program itself: options, the port it reports, its files, and its end.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "outside/web_services/tests/web_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::ReadFile;

TEST(WebServicesProgram, HelpAndBadOptions) {
    int status = -1;
    std::string usage = testsupport::RunAndCapture({"./web_services", "--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--port", "--files", "--appid", "--key", "--apertium", "--translate-ms"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;

    testsupport::TempDir dir;
    testsupport::ChildProcess bad({"./web_services", "--port", "70000"}, {}, (dir / "bad.txt").string());
    EXPECT_EQ(bad.wait(std::chrono::seconds(30)), 2);
    EXPECT_NE(ReadFile(dir / "bad.txt").find("--port needs a number"), std::string::npos);
}

TEST(WebServicesProgram, ServesOnThePortItLogsUntilTerminated) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "files");
    testsupport::WriteFile(dir / "files" / "latest.txt", "2.0\n");
    const std::filesystem::path log = dir / "web.log";
    testsupport::ChildProcess program({"./web_services", "--port", "0", "--files", (dir / "files").string()}, {},
                                      log.string());
    std::smatch match;
    std::string text;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            text = ReadFile(log);
            return std::regex_search(text, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        },
        std::chrono::seconds(30)))
        << text;
    const int port = std::stoi(match[1]);

    httplib::Client client("127.0.0.1", port);
    auto file = client.Get("/latest.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, "2.0\n");
    auto [status, body] = webtest::Post(port, webtest::QuestionPath("open google"));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(webtest::ParseJson(body)["rc"], "0") << body;

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
    text = ReadFile(log);
    EXPECT_NE(text.find("stopping"), std::string::npos) << text;
    // Requests are logged by path only: the query carries signatures and the user's words.
    EXPECT_NE(text.find("POST /qalu/saapi.json -> 200"), std::string::npos) << text;
    EXPECT_EQ(text.find("open google"), std::string::npos) << text;
    EXPECT_FALSE(testsupport::TcpPortOpen(port));
}

TEST(WebServicesProgram, ATakenPortOrAMissingFolderStopsItWithTheCause) {
    testsupport::TempDir dir;
    testsupport::ReservedPort taken;
    const struct {
        std::vector<std::string> argv;
        const char* cause;
    } cases[] = {
        {{"./web_services", "--port", std::to_string(taken.port())}, "cannot listen on 127.0.0.1:"},
        {{"./web_services", "--port", "0", "--files", (dir / "none").string()}, "does not exist"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path log = dir / "out.txt";
        testsupport::ChildProcess program(c.argv, {}, log.string());
        EXPECT_EQ(program.wait(std::chrono::seconds(30)), 1);
        EXPECT_NE(ReadFile(log).find(c.cause), std::string::npos) << ReadFile(log);
    }
}

}  // namespace
