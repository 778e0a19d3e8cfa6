// The log-on start entry in private config folders: what is written where, what counts as
// registered, what cannot be written, and whether the desktops read the entry as meant
// (desktop-file-validate checks it, gio starts the program it names).
#include "platform/posix/xdg_auto_start.h"

#include "tests/support/scoped_env.h"
#include "app/text/tests/log_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunAndCapture;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::ScopedEnv;

// The entry's file name is this id plus ".desktop", as entry_ below builds it; the second argument
// of XdgAutoStart is what the written entry shows as Name.
constexpr char kId[] = "ZoviroZovedovovu";

// The error_code form of directory_iterator means a missing or unreadable folder yields an empty
// list rather than an exception.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

// Matching a part of the line lets a test check for the system's cause text without knowing the
// rest of the message around it.
bool LoggedError(const testing::LogCapture& log, const std::string& part) {
    for (const std::string& line : log.At(google::GLOG_ERROR))
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Members are built in declaration order: every path derives from temp_, and XDG_CONFIG_HOME
// points at the private config folder before auto_start_ is constructed.
class AutoStartEntryTest : public ::testing::Test {
protected:
    TempDir temp_;
    // The config folder does not exist yet: registering creates it.
    fs::path config_ = temp_ / "config";
    fs::path folder_ = config_ / "autostart";
    fs::path entry_ = folder_ / (std::string(kId) + ".desktop");
    ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.string()};
    XdgAutoStart auto_start_{kId, "Parlomo"};
};

TEST_F(AutoStartEntryTest, RegisterQueryRemove) {
    // Removing when nothing is registered succeeds and must not create the config folder as a side
    // effect.
    EXPECT_FALSE(auto_start_.IsRegistered());
    EXPECT_TRUE(auto_start_.Remove()) << "nothing there: nothing left to remove";
    EXPECT_FALSE(fs::exists(config_)) << "removing creates nothing";

    ASSERT_TRUE(auto_start_.Register("/opt/parlomo/parlomo", {"-auto"}));
    EXPECT_EQ(auto_start_.EntryPath(), entry_.string());
    EXPECT_EQ(ReadFile(entry_),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Parlomo\n"
              "Exec=/opt/parlomo/parlomo -auto\n"
              "Terminal=false\n");
    EXPECT_TRUE(auto_start_.IsRegistered());
    struct stat st {};
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    // Only the permission bits are compared, so the file type bits in st_mode do not matter.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "created folders are the user's own";
    ASSERT_EQ(stat(entry_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    EXPECT_TRUE(auto_start_.Remove());
    EXPECT_FALSE(fs::exists(entry_));
    EXPECT_FALSE(auto_start_.IsRegistered());
    EXPECT_TRUE(auto_start_.Remove()) << "removed twice";
}

// Any entry file at the path counts, whatever program it names and even when empty; Register then
// replaces its text.
TEST_F(AutoStartEntryTest, AnEntryNamingAnotherProgramCountsAsRegistered) {
    fs::create_directories(folder_);
    WriteFile(entry_, "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other -x\n");
    EXPECT_TRUE(auto_start_.IsRegistered());
    WriteFile(entry_, "");
    EXPECT_TRUE(auto_start_.IsRegistered()) << "an empty entry can be read too";
    ASSERT_TRUE(auto_start_.Register("/opt/parlomo/parlomo", {"-auto"}));
    EXPECT_NE(ReadFile(entry_).find("Exec=/opt/parlomo/parlomo -auto\n"), std::string::npos);
}

// After two writes the folder must hold only the entry itself, so no intermediate file may survive
// a write. The second path contains a space, so its Exec value comes back quoted.
TEST_F(AutoStartEntryTest, WritingTwiceLeavesOneEntryWithTheCurrentPath) {
    ASSERT_TRUE(auto_start_.Register("/old/place/parlomo", {"-auto"}));
    ASSERT_TRUE(auto_start_.Register("/new place/parlomo", {"-auto"}));
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{std::string(kId) + ".desktop"}) << "no temporary file left";
    const std::string text = ReadFile(entry_);
    EXPECT_NE(text.find("Exec=\"/new place/parlomo\" -auto\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/old/place"), std::string::npos) << text;
}

// Each place makes creating or opening the entry fail with a known system cause. Register,
// IsRegistered and Remove must all report failure, and Register and Remove must log that cause.
TEST_F(AutoStartEntryTest, AnUnreachablePlaceFailsWithItsCause) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* cause;  // in the logged line
    };
    const Case cases[] = {
        {"config folder under a regular file",
         [&] {
             WriteFile(temp_ / "file", "x");
             // A config folder below a regular file cannot be created, which yields "Not a
             // directory".
             setenv("XDG_CONFIG_HOME", (temp_ / "file" / "config").c_str(), 1);
         },
         "Not a directory"},
        {"autostart is a regular file",
         [&] {
             fs::create_directories(config_);
             WriteFile(folder_, "x");
         },
         "Not a directory"},
        {"a folder where the entry should be", [&] { fs::create_directories(entry_); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts from a fresh config folder and variable, because the first case points
        // XDG_CONFIG_HOME elsewhere and the others leave files behind.
        fs::remove_all(config_, ec);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        c.prepare();
        {
            testing::LogCapture log;
            EXPECT_FALSE(auto_start_.Register("/opt/parlomo/parlomo", {"-auto"}));
            EXPECT_TRUE(LoggedError(log, c.cause)) << "the cause is logged";
        }
        EXPECT_FALSE(auto_start_.IsRegistered());
        testing::LogCapture log;
        EXPECT_FALSE(auto_start_.Remove());
        EXPECT_TRUE(LoggedError(log, c.cause)) << "the cause is logged";
    }
}

// XDG_CONFIG_HOME is used only when it is an absolute path. When it is unset, empty or relative,
// the folder falls back to $HOME/.config/autostart, and Register writes there too.
TEST_F(AutoStartEntryTest, OnlyAnAbsoluteConfigHomeCounts) {
    ScopedEnv home("HOME", (temp_ / "home").string());
    const std::string fallback = (temp_ / "home" / ".config" / "autostart").string();
    const struct {
        std::optional<std::string> config_home;
        std::string folder;
    } cases[] = {
        {config_.string(), folder_.string()},
        {std::nullopt, fallback},
        {"", fallback},
        {"relative/config", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config_home.value_or("(unset)"));
        ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
        EXPECT_EQ(XdgAutoStartFolder(), c.folder);
    }
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    ASSERT_TRUE(auto_start_.Register("/opt/parlomo/parlomo", {"-auto"}));
    EXPECT_TRUE(fs::exists(fallback + "/" + kId + ".desktop"));
}

TEST(DesktopExecArgumentTest, QuotesAndEscapesByTheRules) {
    const struct {
        std::string argument;
        std::optional<std::string> written;
    } cases[] = {
        {"-auto", "-auto"},
        {"/usr/lib/parlomo/parlomo", "/usr/lib/parlomo/parlomo"},
        {"/opt/语音/parlomo", "/opt/语音/parlomo"},
        {"/opt/my apps/parlomo", "\"/opt/my apps/parlomo\""},
        {"/opt/it's/p", "\"/opt/it's/p\""},
        {"/opt/a;b&c|d/p", "\"/opt/a;b&c|d/p\""},
        // Quote level: \" \` \$ \\ ; then the string level doubles every backslash.
        {"/opt/\"q\"/p", "\"/opt/\\\\\"q\\\\\"/p\""},
        {"/opt/$HOME/p", "\"/opt/\\\\$HOME/p\""},
        {"/opt/`x`/p", "\"/opt/\\\\`x\\\\`/p\""},
        {"/opt/a\\b/p", "\"/opt/a\\\\\\\\b/p\""},
        {"/opt/50%/p", "/opt/50%%/p"},
        {"/opt/~x/p", "\"/opt/~x/p\""},
        {"", "\"\""},
        {"/opt/a\nb/p", std::nullopt},
        {"/opt/a\tb/p", std::nullopt},
        {"/opt/\xff/p", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(DesktopExecArgument(c.argument), c.written);
    }
}

// A relative or empty program path, an '=' in the path, a control character in the path or an
// argument, and invalid UTF-8 are all refused; why receives text naming the reason.
TEST(DesktopEntryTextTest, RefusesWhatAnEntryCannotRun) {
    const struct {
        std::string program;
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {"parlomo", {"-auto"}, "not a full path"},
        {"", {"-auto"}, "not a full path"},
        {"/opt/a=b/parlomo", {"-auto"}, "'='"},
        {"/opt/a\nb/parlomo", {"-auto"}, "control character"},
        {"/opt/\xc3/parlomo", {"-auto"}, "not UTF-8"},
        {"/opt/parlomo", {"a\rb"}, "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        std::string why;
        EXPECT_EQ(DesktopEntryText("Parlomo", c.program, c.arguments, &why), std::nullopt);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// Programs at awkward paths, written by Register, read back by the desktops' own tools.
TEST_F(AutoStartEntryTest, TheDesktopsRunWhatTheEntryNames) {
    const std::string out = (temp_ / "argv.txt").string();
    const std::string folders[] = {
        "plain",
        "with space",
        "q\"uo't`e$s",
        "back\\slash ; & | ( ) # ~ * ? < >",
        "语音 程序",
    };
    // Each folder name exercises the quoting: spaces, every quote kind, $, backslash, shell
    // operators and non-ASCII text.
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const fs::path dir = temp_ / "programs" / folder;
        fs::create_directories(dir);
        const fs::path program = dir / "probe";
        // Writes its own path and its arguments, one a line, appearing whole.
        WriteFile(program, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                               ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
        // owner_all replaces every other bit, leaving the script readable, writable and executable
        // only by its owner.
        fs::permissions(program, fs::perms::owner_all);
        std::error_code ec;
        // The previous run's output is removed, so the wait below can only be satisfied by this
        // run.
        fs::remove(out, ec);

        ASSERT_TRUE(auto_start_.Register(program.string(), {"-auto"}));
        int status = -1;
        // desktop-file-validate exits with 0 only when it accepts the entry; its printed verdict
        // is shown on failure.
        std::string verdict = RunAndCapture({"desktop-file-validate", entry_.string()}, &status);
        EXPECT_EQ(status, 0) << verdict << ReadFile(entry_);
        // gio reads the entry as the session does and starts its Exec line; kept away from
        // the user's session (no display, no bus, private folders).
        const std::string home = (temp_ / "home").string();
        // Clearing the display and bus variables and giving gio private data and cache folders
        // keeps the launch out of the user's desktop session.
        RunAndCapture({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS",
                       "HOME=" + home, "XDG_DATA_HOME=" + home, "XDG_CACHE_HOME=" + home, "gio", "launch",
                       entry_.string()},
                      &status);
        EXPECT_EQ(status, 0) << ReadFile(entry_);
        // gio may return before the started program finishes, so the test polls for the output
        // file for up to 30 seconds.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(out); }, std::chrono::seconds(30)))
            << "the program named by the entry did not run\n" << ReadFile(entry_);
        // The first line is $0, which must equal the full path exactly, followed by one argument,
        // -auto; any quoting mistake would split or alter one of them.
        EXPECT_EQ(ReadFile(out), program.string() + "\n-auto\n");
    }
    // '%' is doubled in Exec; gio checks the program exists before it undoubles it, so only
    // the validator reads this one.
    ASSERT_TRUE(auto_start_.Register("/opt/50% off/parlomo", {"-auto"}));
    int status = -1;
    // With an unquoted "%" doubled, only the validator's acceptance is checked for this path.
    std::string verdict = RunAndCapture({"desktop-file-validate", entry_.string()}, &status);
    EXPECT_EQ(status, 0) << verdict << ReadFile(entry_);
}

}  // namespace
}  // namespace parlomo
