// Command presses of the real program on a private X server: Ctrl+[ … Ctrl+] with a scripted
// speech service saying the words, the user's own commands in custom.ini, the real web
// services' question-answer service (started by runj.sh), and a stand-in browser that
// records every address xdg-open hands it.
#include "app/tests/program_desktop_fixture.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace parlomo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parlomo::x11::testing::PumpUntil;
using testsupport::WaitForPortFree;

std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void WriteExecutable(const fs::path& path, const std::string& script) {
    testsupport::WriteFile(path, script);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

// A port on 127.0.0.1 where nothing listens: taken from the system, then given back.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    close(fd);
    return ntohs(address.sin_port);
}

class CommandPressTest : public ProgramDesktopTest {
protected:
    // The stand-in browser is the desktop's handler of http and https addresses, registered
    // the way a desktop registers one (a .desktop entry and mimeapps.list), so the program's
    // real xdg-open finds it and nothing else.
    void SetUp() override {
        const fs::path dir = folder_.path();
        WriteExecutable(dir / "browser.sh",
                        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir / "browser.log").string() + "'\n");
        fs::create_directories(dir / "xdg-data" / "applications");
        fs::create_directories(dir / "xdg-config");
        testsupport::WriteFile(dir / "xdg-data" / "applications" / "standin-browser.desktop",
                               "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" +
                                   (dir / "browser.sh").string() +
                                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        testsupport::WriteFile(dir / "xdg-config" / "mimeapps.list",
                               "[Default Applications]\nx-scheme-handler/http=standin-browser.desktop\n"
                               "x-scheme-handler/https=standin-browser.desktop\n");
        folder_.AddEnvironment("XDG_DATA_HOME=" + (dir / "xdg-data").string());
        folder_.AddEnvironment("XDG_CONFIG_HOME=" + (dir / "xdg-config").string());
        folder_.AddEnvironment("XDG_CURRENT_DESKTOP=");
        folder_.AddEnvironment("BROWSER=");
    }

    // A program that appends `name` to marks.txt when it is started.
    std::string MarkScript(const std::string& name) {
        const fs::path script = folder_.path() / (name + ".sh");
        WriteExecutable(script, "#!/bin/sh\necho " + name + " >> '" + (folder_.path() / "marks.txt").string() + "'\n");
        return script.string();
    }
    std::vector<std::string> Marks() const { return Lines(folder_.path() / "marks.txt"); }
    std::vector<std::string> BrowserLog() const { return Lines(folder_.path() / "browser.log"); }
    std::string WarningLog() const {
        std::error_code ec;
        const fs::path log = folder_.path() / "log" / "parlomo.WARNING";
        return fs::exists(log, ec) ? testsupport::ReadFile(log) : std::string();
    }

    // A command press the speech service hears as `text`; returns once its reply went out.
    void CommandPress(const std::string& text) {
        service_->SetStopScript([reply = testsupport::ReplyWithText(text)](const std::string& token,
                                                                           const std::string& code) {
            return token == "0" ? std::nullopt : reply(token, code);  // the start-up stop
        });
        const int handled = service_->StopsHandled();
        HeldPress("ctrl+bracketleft", "ctrl+bracketright");
        ASSERT_TRUE(PumpUntil([&] { return service_->StopsHandled() > handled; })) << "the press sent no stop";
    }
};

TEST_F(CommandPressTest, UserCommandsOpenByExactWordThenByExpression) {
    // Exact words look in [file], [website], [Folder]; expressions in [website], [file],
    // [Folder]; the first target that opens ends the press.
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService(
        "[language]\nlanguage=24\n"
        "[file]\nopen notes=" + MarkScript("exact-file") + "\n(.*)weather(.*)=" + MarkScript("expression-file") +
        "\n(.*)forecast(.*)=" + MarkScript("forecast-file") + "\n"
        "[website]\nopen notes=https://notes.example/\n(.*)forecast(.*)=https://forecast.example/\n"
        "[Folder]\n(.*)weather(.*)=" + MarkScript("expression-folder") + "\n"));

    ASSERT_NO_FATAL_FAILURE(CommandPress("Open Notes"));  // the stored word, other case
    ASSERT_TRUE(PumpUntil([&] { return !Marks().empty(); }, 15s)) << "the [file] command never ran";
    EXPECT_EQ(Marks(), std::vector<std::string>{"exact-file"});

    ASSERT_NO_FATAL_FAILURE(CommandPress("what is the weather like"));
    ASSERT_TRUE(PumpUntil([&] { return Marks().size() >= 2; }, 15s)) << "no expression command ran";
    EXPECT_EQ(Marks(), (std::vector<std::string>{"exact-file", "expression-file"})) << "[file] before [Folder]";

    ASSERT_NO_FATAL_FAILURE(CommandPress("the forecast please"));
    ASSERT_TRUE(PumpUntil([&] { return !BrowserLog().empty(); }, 15s)) << "the [website] command never opened";
    EXPECT_EQ(BrowserLog(), std::vector<std::string>{"https://forecast.example/"});
    EXPECT_EQ(Marks().size(), 2u) << "[website] comes before [file] among the expressions";
}

TEST_F(CommandPressTest, TheQuestionAnswerServiceOpensOnlyWebAddresses) {
    // A stand-in question-answer service that names a program, in place of the real one.
    const std::string intruder = MarkScript("intruder");
    std::atomic<int> asked{0};
    testsupport::LoopbackHttpServer naming_a_program;
    naming_a_program.routes().Post("/qalu/saapi.json", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        response.set_content(R"({"rc":"0","semantic":[{"pars":[{"value":")" + intruder + R"("}]}]})",
                             "application/json");
    });
    naming_a_program.routes().Get("/qalu/saapi.json", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        response.set_content(R"({"rc":"0","semantic":[{"pars":[{"value":")" + intruder + R"("}]}]})",
                             "application/json");
    });
    naming_a_program.Start();
    ASSERT_TRUE(WaitForPortFree(kWebServicesPort, 120s)) << "port 2226 stayed busy";
    const std::string settings = "[language]\nlanguage=24\n";
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService(
        settings + "[services]\nquestions=http://127.0.0.1:" + std::to_string(naming_a_program.port()) + "\n"));

    ASSERT_NO_FATAL_FAILURE(CommandPress("start my terminal"));
    ASSERT_TRUE(PumpUntil([&] { return WarningLog().find("not a web address") != std::string::npos; }, 15s))
        << "asked " << asked << " times; warnings:\n" << WarningLog();
    EXPECT_EQ(asked, 1);

    // The real service answers "open <site>" with the site's https address.
    folder_.WriteSettings(settings);
    ASSERT_TRUE(PumpUntil([] { return testsupport::TcpPortOpen(kWebServicesPort); }, 15s))
        << "runj.sh did not start the web services:\n" << folder_.Output(0);
    ASSERT_NO_FATAL_FAILURE(CommandPress("open wikipedia"));
    ASSERT_TRUE(PumpUntil([&] { return !BrowserLog().empty(); }, 15s)) << "nothing opened";
    EXPECT_EQ(BrowserLog(), std::vector<std::string>{"https://www.wikipedia.org"});
    EXPECT_EQ(Marks(), std::vector<std::string>{}) << "the program named by the service was started";
    folder_.StopSpeechService();
}

TEST_F(CommandPressTest, WithTheServicesDownTheWebSearchOpens) {
    const int closed = ClosedPort();
    ASSERT_GT(closed, 0);
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService(
        "[language]\nlanguage=24\n[services]\nquestions=http://127.0.0.1:" + std::to_string(closed) +
        "\nsearch=https://search.example\n"));
    ASSERT_NO_FATAL_FAILURE(CommandPress("how tall is the tower"));
    ASSERT_TRUE(PumpUntil([&] { return !BrowserLog().empty(); }, 15s)) << "no web search opened";
    EXPECT_EQ(BrowserLog(),
              std::vector<std::string>{"https://search.example/search?q=how%20tall%20is%20the%20tower&ie=UTF-8"});
    folder_.StopSpeechService();
}

}  // namespace
}  // namespace parlomo::testing
