// Opening programs, documents and addresses with real child processes. What is not a
// program goes to an opener; here the opener is a recording script instead of xdg-open.
#include "platform/posix/posix_shell_open.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "platform/fakes/recording_shell_open.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WaitUntil;
using testsupport::WriteFile;

// A script that writes each argument it gets, NUL-terminated, to `out`, then "done".
void WriteArgsScript(const fs::path& script, const fs::path& out) {
    // The script writes to a ".part" file and renames it only at the end, so `out` appears only
    // once complete and a waiting test never reads half of it. Each argument ends with a NUL, so
    // empty arguments and arguments with blanks stay distinct.
    WriteFile(script, "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out.string() + ".part'\n"
                      "mv '" + out.string() + ".part' '" + out.string() + "'\n");
    // Making the file executable is what makes PosixShellOpen treat it as a program rather than a
    // document.
    fs::permissions(script, fs::perms::owner_all);
}

// Each piece must end with a NUL, and any text after the last NUL is dropped. For example, "a\0\0"
// gives {"a", ""}.
std::vector<std::string> SplitNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1)
        parts.push_back(text.substr(start, nul - start));
    return parts;
}

class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        opener_ = dir_ / "opener";
        WriteArgsScript(opener_, dir_ / "opened");
    }
    // The opener's arguments once it has run.
    std::vector<std::string> Opened() {
        // Waiting until the file exists depends on the script's rename, so the file is complete
        // when it is read.
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "opened"); }));
        return SplitNul(ReadFile(dir_ / "opened"));
    }
    TempDir dir_;
    fs::path opener_;
};

TEST_F(ShellOpenTest, ProgramGetsExactlyItsArguments) {
    // The folder and file names hold shell metacharacters, so only a start that passes argv
    // unchanged, with no shell in between, finds the program and keeps its arguments.
    fs::path folder = dir_ / "a dir; with 'quotes' \"and\" $(x)";
    fs::create_directory(folder);
    fs::path program = folder / "run me;$HOME.sh";
    fs::path out = dir_ / "args";
    WriteArgsScript(program, out);

    // If any shell parsed these arguments, "$(touch pwned)" would create a file in the working
    // folder, "*" would expand, and the empty argument would vanish.
    const std::vector<std::string> args{"two words", "semi;colon", "quote'\"", "$(touch pwned)",
                                        "*", "", "--flag=\xE8\xAE\xA1"};
    PosixShellOpen shell(opener_.string());
    SysStatus status = shell.Open(program.string(), args);
    ASSERT_TRUE(status) << status.message;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(SplitNul(ReadFile(out)), args);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "opened")) << "a program is run, not opened";

    // Detached: the middle process is reaped by Open and the program belongs to init.
    errno = 0;
    // waitpid with -1 fails with ECHILD only when the test process has no children at all, so the
    // middle process has been reaped and the program is not a child of the test process.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The cases are a non-executable file, a folder and an address with blanks and quotes. Each must
// reach the opener as exactly one argument, and the extra argument "ignored" is dropped.
TEST_F(ShellOpenTest, NonProgramsGoToTheOpenerAsOneArgument) {
    fs::path document = dir_ / "notes; rm -rf ~.txt";
    WriteFile(document, "text");  // not executable: a document
    const std::string targets[] = {document.string(), dir_.path().string(),
                                   "https://example.invalid/search?q=a b&x=';'"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // Removing the old output makes Opened wait for this case's run instead of reading the
        // previous one.
        fs::remove(dir_ / "opened");
        PosixShellOpen shell(opener_.string());
        SysStatus status = shell.Open(target, {"ignored"});
        ASSERT_TRUE(status) << status.message;
        EXPECT_EQ(Opened(), std::vector<std::string>{target});
    }
}

TEST_F(ShellOpenTest, FailuresSayWhy) {
    fs::path not_a_program = dir_ / "broken";
    WriteFile(not_a_program, "neither ELF nor a #! line\n");
    fs::permissions(not_a_program, fs::perms::owner_all);
    fs::path bad_interpreter = dir_ / "bad interpreter";
    WriteFile(bad_interpreter, "#!/no/such/interpreter\n");
    fs::permissions(bad_interpreter, fs::perms::owner_all);

    struct {
        const char* name;
        std::string target;
        int error;
    } cases[] = {
        {"missing file", (dir_ / "missing.sh").string(), ENOENT},
        {"missing bare name", "no-such-program-anywhere", ENOENT},
        {"executable that cannot run", not_a_program.string(), ENOEXEC},
        {"missing interpreter", bad_interpreter.string(), ENOENT},
        {"empty target", "", EINVAL},
    };
    PosixShellOpen shell(opener_.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysStatus status = shell.Open(c.target);
        EXPECT_FALSE(status);
        EXPECT_EQ(status.error_code, c.error) << status.message;
        EXPECT_FALSE(status.message.empty());
    }
    // The pause gives a wrongly started opener time to write its output before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(dir_ / "opened")) << "failures start nothing";
}

TEST_F(ShellOpenTest, BareNameIsFoundOnPath) {
    fs::path out = dir_ / "args";
    WriteArgsScript(dir_ / "parlomo-test-tool", out);
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Putting the test folder first on PATH lets the bare name resolve there.
    setenv("PATH", (dir_.path().string() + ":" + old_path).c_str(), 1);
    std::setlocale(LC_ALL, "C.UTF-8");  // wide arguments become the locale's narrow text
    PosixShellOpen shell(opener_.string());
    SysStatus status = shell.Open(u"parlomo-test-tool", {u"\u8ba1"});
    std::setlocale(LC_ALL, "C");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(status) << status.message;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(SplitNul(ReadFile(out)), std::vector<std::string>{"\xE8\xAE\xA1"});
}

// What the current folder holds never decides what is started: addresses are addresses,
// bare names come from PATH's absolute folders only, and nothing that starts with '-'
// reaches the opener where it would be read as an option.
TEST_F(ShellOpenTest, TheCurrentFolderAndLeadingDashesChooseNothing) {
    const fs::path cwd = dir_ / "cwd";
    fs::create_directories(cwd / "bin");
    fs::create_directories(cwd / "-dir");
    const fs::path ran = dir_ / "ran";
    // Executables that must not run, under names a careless lookup would take.
    for (const fs::path& trap : {cwd / "tool", cwd / "bin" / "tool", cwd / "mailto:x@example.invalid",
                                 cwd / "-tool", cwd / "-dir" / "tool"})
        WriteArgsScript(trap, ran);
    WriteFile(cwd / "notes.txt", "a document");
    WriteFile(cwd / "-dir" / "notes.txt", "a document");
    WriteFile(cwd / "--help", "a document");
    const fs::path on_path = dir_ / "on-path";
    fs::create_directory(on_path);
    WriteArgsScript(on_path / "path-tool", dir_ / "path-tool-ran");

    enum Outcome { kError, kOpened, kStarted };
    struct {
        const char* target;
        std::string path_variable;
        Outcome outcome;
        int error;             // kError
        const char* opened;    // kOpened: the opener's one argument
    } cases[] = {
        {"tool", on_path.string(), kError, ENOENT, nullptr},
        {"tool", "::.:bin:" + on_path.string(), kError, ENOENT, nullptr},
        {"notes.txt", on_path.string(), kError, ENOENT, nullptr},
        {"-tool", ".:" + on_path.string(), kError, ENOENT, nullptr},
        {"--help", on_path.string(), kError, ENOENT, nullptr},
        {"1mailto:x@example.invalid", ".", kError, ENOENT, nullptr},
        {"mailto:x@example.invalid", ".", kOpened, 0, "mailto:x@example.invalid"},
        {"a+b.c-9:/x", ".", kOpened, 0, "a+b.c-9:/x"},
        {"-dir/notes.txt", on_path.string(), kOpened, 0, "./-dir/notes.txt"},
        {"-dir", on_path.string(), kError, ENOENT, nullptr},
        {"./notes.txt", on_path.string(), kOpened, 0, "./notes.txt"},
        {"path-tool", ":.:" + on_path.string(), kStarted, 0, nullptr},
    };
    const fs::path previous = fs::current_path();
    // The working folder changes here because the whole table is about what the current folder
    // holds, and it is restored after the loop.
    fs::current_path(cwd);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " with PATH=" + c.path_variable);
        fs::remove(dir_ / "opened");
        fs::remove(dir_ / "path-tool-ran");
        // The scripts need the system's tools; those folders hold nothing of the test's names.
        testsupport::ScopedEnv path("PATH", c.path_variable + ":/usr/bin:/bin");
        PosixShellOpen shell(opener_.string());
        SysStatus status = shell.Open(c.target, {"an argument"});
        switch (c.outcome) {
            case kError:
                EXPECT_FALSE(status);
                EXPECT_EQ(status.error_code, c.error) << status.message;
                break;
            case kOpened:
                ASSERT_TRUE(status) << status.message;
                EXPECT_EQ(Opened(), std::vector<std::string>{c.opened});
                break;
            case kStarted:
                ASSERT_TRUE(status) << status.message;
                ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "path-tool-ran"); }));
                EXPECT_EQ(SplitNul(ReadFile(dir_ / "path-tool-ran")), std::vector<std::string>{"an argument"});
                break;
        }
    }
    fs::current_path(previous);
    // Every success above waited for what it started; an error starts nothing at all.
    EXPECT_FALSE(fs::exists(ran)) << "a program from the current folder ran";
}

TEST(RecordingShellOpen, RecordsCallsAndFailsOnRequest) {
    RecordingShellOpen shell;
    shell.FailFor("calc.exe");
    EXPECT_TRUE(shell.Open("https://example.invalid"));
    // The wide target is recorded in its narrow form, and a call that was made to fail is still
    // recorded, which is why two calls appear.
    EXPECT_FALSE(shell.Open(u"calc.exe"));
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[1].target, "calc.exe");
}

}  // namespace
}  // namespace parlomo
