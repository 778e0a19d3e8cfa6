// The web_services program itself: options, the port it reports, its files, its report
// store, and its end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "outside/web_services/report_store.h"
#include "outside/web_services/tests/web_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/nobody_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::ReadFile;

// The port the program logs once it listens, or -1 when it has not within a generous bound.
int LoggedPort(const std::filesystem::path& log) {
    std::smatch match;
    // text lives outside the lambda because match holds iterators into it; a string local to the
    // lambda would leave match dangling when match[1] is read below.
    std::string text;
    // Polls because the program writes its log while the test reads it; the line may not be there
    // yet on the first reads.
    if (!testsupport::WaitUntil(
            [&] {
                text = ReadFile(log);
                return std::regex_search(text, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
            },
            std::chrono::seconds(30)))
        return -1;
    // match[1] is the digit group; with --port 0 the kernel picks the port, so the log is the only
    // way to learn it.
    return std::stoi(match[1]);
}

// The percent-encoded bytes are stored decoded, as the tests' comparisons show; the "xyzzy" marker
// lets a test check that none of the content reached the log.
const char kFeedback[] = "/feedback.json?feedback_content=Hi|phone-xyzzy|%e4%b8%ad%e6%96%87&uuid=0&customerChannel=Parlomo";

// Whether the kernel's table holds a connection of local port `port` waiting out its close.
bool TimeWaitOn(int port) {
    // Each row holds a slot, the local address:port with the port in hex, the remote address and
    // the state in hex; state "06" is the kernel's TIME_WAIT code.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.rfind(':');
            if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "06")
                return true;
        }
    }
    return false;
}

// A request the server answers and then closes (Connection: close), read to its end: the
// server's side of the connection is the one left waiting out the close.
std::string ClosedByTheServer(int port) {
    int fd = testsupport::ConnectLoopback(port);
    if (fd < 0) return "";
    const std::string request =
        "GET /latest.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string reply;
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test program.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // Bounds the read loop at 60 s if the server never closes: recv then returns -1 and the
        // loop ends with whatever arrived.
        timeval limit{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[4096];
        // Reading until recv returns 0 waits for the server's close; because the server closes
        // first, its side is the one left in TIME_WAIT.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

TEST(WebServicesProgram, HelpAndBadOptions) {
    int status = -1;
    std::string usage = testsupport::RunAndCapture({"./web_services", "--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--port", "--files", "--appid", "--key", "--apertium", "--translate-ms", "--db",
                               "/tv-server/informationSubmission", "/mouseRequestHabitDao.json", "/feedback.json",
                               "device_reports", "key_reports", "update/<channel>/update.txt", "download/ParlomoGEN.exe"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;

    testsupport::TempDir dir;
    // 70000 is above the largest TCP port; a bad option ends with status 2, unlike the runtime
    // failures below, which end with 1.
    testsupport::ChildProcess bad({"./web_services", "--port", "70000"}, {}, (dir / "bad.txt").string());
    EXPECT_EQ(bad.wait(std::chrono::seconds(30)), 2);
    EXPECT_NE(ReadFile(dir / "bad.txt").find("--port needs a number"), std::string::npos);
}

TEST(WebServicesProgram, ServesOnThePortItLogsUntilTerminated) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "files");
    testsupport::WriteFile(dir / "files" / "latest.txt", "2.0\n");
    const std::filesystem::path log = dir / "web.log";
    testsupport::ChildProcess program({"./web_services", "--port", "0", "--files", (dir / "files").string(), "--db",
                                       (dir / "reports.sqlite").string()},
                                      {}, log.string());
    const int port = LoggedPort(log);
    ASSERT_GT(port, 0) << ReadFile(log);

    httplib::Client client("127.0.0.1", port);
    auto file = client.Get("/latest.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, "2.0\n");
    auto [status, body] = webtest::Post(port, webtest::QuestionPath("open google"));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(webtest::ParseJson(body)["rc"], "0") << body;

    // SIGTERM is an orderly stop: exit status 0 and a "stopping" line in the log.
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("stopping"), std::string::npos) << text;
    // Requests are logged by path only: the query carries signatures and the user's words.
    EXPECT_NE(text.find("POST /qalu/saapi.json -> 200"), std::string::npos) << text;
    EXPECT_EQ(text.find("open google"), std::string::npos) << text;
    // Once the program has ended, nothing must still accept connections on the port.
    EXPECT_FALSE(testsupport::TcpPortOpen(port));
}

TEST(WebServicesProgram, ATakenPortAMissingFolderOrAStoreItCannotOpenStopsItWithTheCause) {
    testsupport::TempDir dir;
    // ReservedPort keeps a port in use for the test's lifetime, so the program's listen on it
    // fails.
    testsupport::ReservedPort taken;
    testsupport::WriteFile(dir / "a-file", "text");
    // 4096 bytes that cannot be an SQLite header, so opening the store reports "not a database".
    testsupport::WriteFile(dir / "not-a-db.sqlite", std::string(4096, 'x'));
    const std::string db = (dir / "reports.sqlite").string();
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> env;
        const char* cause;
    } cases[] = {
        {{"./web_services", "--port", std::to_string(taken.port()), "--db", db}, {}, "cannot listen on 127.0.0.1:"},
        {{"./web_services", "--port", "0", "--db", db, "--files", (dir / "none").string()}, {}, "does not exist"},
        {{"./web_services", "--port", "0", "--db", (dir / "a-file" / "reports.sqlite").string()},
         {},
         "cannot open the report store"},
        {{"./web_services", "--port", "0", "--db", (dir / "not-a-db.sqlite").string()}, {}, "not a database"},
        {{"./web_services", "--port", "0"}, {"HOME=", "XDG_STATE_HOME="}, "no report store: give --db"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path log = dir / "out.txt";
        testsupport::ChildProcess program(c.argv, c.env, log.string());
        // Every case must end with status 1 before it starts listening, which the check for
        // "listening on" confirms.
        EXPECT_EQ(program.wait(std::chrono::seconds(30)), 1) << c.cause;
        EXPECT_NE(ReadFile(log).find(c.cause), std::string::npos) << ReadFile(log);
        EXPECT_EQ(ReadFile(log).find("listening on"), std::string::npos) << ReadFile(log);
    }
}

// A port already served is not shared with a second server; a port whose server just ended
// is taken again at once, though its last connections still wait out their close.
TEST(WebServicesProgram, ASecondServerOnAServedPortFailsAndARestartTakesThePortAtOnce) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "files");
    testsupport::WriteFile(dir / "files" / "latest.txt", "2.0\n");
    auto program = [&](const std::string& port, const std::string& log) {
        return std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"./web_services", "--port", port, "--files", (dir / "files").string(), "--db",
                                     (dir / "reports.sqlite").string()},
            std::vector<std::string>{}, (dir / log).string());
    };
    auto first = program("0", "first.log");
    const int port = LoggedPort(dir / "first.log");
    ASSERT_GT(port, 0) << ReadFile(dir / "first.log");

    // The first server still holds the port, so this second one must fail rather than share it.
    auto second = program(std::to_string(port), "second.log");
    EXPECT_EQ(second->wait(std::chrono::seconds(30)), 1);
    EXPECT_NE(ReadFile(dir / "second.log").find("cannot listen on 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << ReadFile(dir / "second.log");

    // Makes the server's side of a connection wait out its close, so the port has a TIME_WAIT
    // entry when the restart binds it.
    const std::string reply = ClosedByTheServer(port);
    ASSERT_NE(reply.find("\r\n\r\n2.0\n"), std::string::npos) << reply;
    kill(first->pid(), SIGTERM);
    ASSERT_EQ(first->wait(std::chrono::seconds(30)), 0);
    // The case this is about: without it the test would prove nothing.
    ASSERT_TRUE(TimeWaitOn(port));

    auto restarted = program(std::to_string(port), "restarted.log");
    // Logging exactly the old port proves the bind succeeded while the TIME_WAIT entry still
    // existed.
    EXPECT_EQ(LoggedPort(dir / "restarted.log"), port) << ReadFile(dir / "restarted.log");
    EXPECT_NE(ClosedByTheServer(port).find("\r\n\r\n2.0\n"), std::string::npos);
}

// Run as root only: a process of the user nobody gets no answer, not even an error; nothing
// it sent is stored, and the log says why without a word of the request.
TEST(WebServicesProgram, AnotherUsersRequestsAreCutUnansweredAndLogged) {
    // Skipped rather than failed, because starting a process as another user needs root.
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "only root can start a process of another user";
    testsupport::TempDir dir;
    const std::filesystem::path db = dir / "reports.sqlite";
    const std::filesystem::path log = dir / "web.log";
    testsupport::ChildProcess program({"./web_services", "--port", "0", "--db", db.string()}, {}, log.string());
    const int port = LoggedPort(log);
    ASSERT_GT(port, 0) << ReadFile(log);

    const std::string request =
        "POST /feedback.json?feedback_content=theirs-xyzzy&uuid=0&customerChannel=x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nX-Parlomo: 1\r\nContent-Length: 0\r\n\r\n";
    // 0: closed without a byte; 1: answered; 2: neither within the bound; 3: no connection.
    testsupport::NobodyChild child([port, &request] {
        // Runs in a child started as the user nobody; the number it returns is its verdict, as the
        // comment above describes.
        int fd = testsupport::ConnectLoopback(port);
        if (fd < 0) return 3;
        timeval bound{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char byte;
        ssize_t n;
        do {
            n = recv(fd, &byte, 1, 0);
        } while (n < 0 && errno == EINTR);
        // A reset counts as cut as well as a plain close, since closing a socket that still holds
        // unread data can reset it.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return 0;
        return n > 0 ? 1 : 2;
    });
    ASSERT_TRUE(child.started());
    // 90 s is above the child's 60-s receive bound, so a server that stays silent shows up as 2,
    // not as a timed-out wait.
    EXPECT_EQ(child.Wait(std::chrono::seconds(90)), 0);

    // The server's own user is served as before.
    EXPECT_EQ(webtest::Post(port, kFeedback).second, R"({"rc":"0"})");
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
    std::string error;
    // Read only after the program has ended; a single row means the feedback from nobody was never
    // stored.
    std::vector<web::ReportRow> rows = web::ReadRows(db, web::kFeedbackTable, &error);
    ASSERT_EQ(rows.size(), 1u) << error;
    EXPECT_EQ(rows[0]["feedback_content"], "Hi|phone-xyzzy|中文");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("connection cut unanswered, it comes from user 65534, and this service serves user 0 only"),
              std::string::npos)
        << text;
    // The request's marker must not be in the log, even though the cut is logged.
    EXPECT_EQ(text.find("theirs"), std::string::npos) << text;
}

TEST(WebServicesProgram, StoresWhereDbSaysCreatingPrivateFolders) {
    testsupport::TempDir dir;
    // Two folder levels are missing, so the program must create both before it opens the file.
    const std::filesystem::path db = dir / "fresh" / "deeper" / "reports.sqlite";
    const std::filesystem::path log = dir / "web.log";
    testsupport::ChildProcess program({"./web_services", "--port", "0", "--db", db.string()}, {}, log.string());
    const int port = LoggedPort(log);
    ASSERT_GT(port, 0) << ReadFile(log);
    EXPECT_EQ(webtest::Post(port, kFeedback).second, R"({"rc":"0"})");
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);

    // Read after the program ended: everything it answered "0" for is in the file.
    std::string error;
    std::vector<web::ReportRow> rows = web::ReadRows(db, web::kFeedbackTable, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["feedback_content"], "Hi|phone-xyzzy|中文");
    // Each folder the program created must be 0700, and the database file 0600.
    for (const auto& folder : {dir / "fresh", dir / "fresh" / "deeper"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    struct stat file {};
    ASSERT_EQ(stat(db.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("reports stored in " + db.string()), std::string::npos) << text;
    EXPECT_NE(text.find("POST /feedback.json -> 200"), std::string::npos) << text;
    // Feedback is the user's words: the log keeps only that it arrived.
    EXPECT_EQ(text.find("xyzzy"), std::string::npos) << text;
}

// Without --db the location comes from the environment: XDG_STATE_HOME when set, otherwise
// HOME/.local/state when XDG_STATE_HOME is empty.
TEST(WebServicesProgram, WithoutDbItStoresInTheUsersStateFolder) {
    testsupport::TempDir dir;
    const struct {
        std::vector<std::string> env;
        std::filesystem::path db;
    } cases[] = {
        {{"XDG_STATE_HOME=" + (dir / "state").string(), "HOME=" + (dir / "home1").string()},
         dir / "state" / "parlomo" / "web_services.sqlite"},
        {{"XDG_STATE_HOME=", "HOME=" + (dir / "home2").string()},
         dir / "home2" / ".local" / "state" / "parlomo" / "web_services.sqlite"},
    };
    // An earlier version left its state folder readable by all.
    std::filesystem::create_directories(dir / "state" / "parlomo");
    // The first case's folder already exists with mode 0755; the check at the end of the loop
    // requires the program to tighten it to 0700.
    ASSERT_EQ(chmod((dir / "state" / "parlomo").c_str(), 0755), 0);
    for (const auto& c : cases) {
        const std::filesystem::path log = dir / "web.log";
        // Removed between cases so that LoggedPort cannot find the previous run's "listening on"
        // line and return its port.
        std::filesystem::remove(log);
        testsupport::ChildProcess program({"./web_services", "--port", "0"}, c.env, log.string());
        const int port = LoggedPort(log);
        ASSERT_GT(port, 0) << ReadFile(log);
        EXPECT_EQ(webtest::Post(port, kFeedback).second, R"({"rc":"0"})");
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
        std::string error;
        // Finds the row at the expected default path, which proves which location the program
        // chose.
        EXPECT_EQ(web::ReadRows(c.db, web::kFeedbackTable, &error).size(), 1u) << c.db << ": " << error;
        struct stat folder {};
        ASSERT_EQ(stat(c.db.parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << c.db;
    }
}

}  // namespace
