// The child-process helper itself: where the child runs, and how a start that cannot
// happen is reported.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What `pwd` prints when started in `working_dir` ("" for none).
std::string ChildWorkingDirectory(const TempDir& dir, const std::string& working_dir) {
    // The child's output goes to a file in the test's temporary folder. wait(10s) must return 0,
    // so a child that fails or is still running after ten seconds fails the calling test. The file
    // is then read whole, including the newline that pwd ends its line with.
    const std::string output = (dir / "pwd.out").string();
    ChildProcess child({"pwd"}, {}, output, working_dir);
    EXPECT_EQ(child.wait(10s), 0);
    return ReadFile(output);
}

TEST(ChildProcess, RunsInTheGivenWorkingDirectory) {
    TempDir dir;
    fs::create_directory(dir / "inner");
    // The inner folder is compared in its canonical form, followed by the newline pwd prints.
    EXPECT_EQ(ChildWorkingDirectory(dir, (dir / "inner").string()), fs::canonical(dir / "inner").string() + "\n");
    EXPECT_EQ(ChildWorkingDirectory(dir, ""), fs::current_path().string() + "\n")
        << "without one the child stays where this process is";
}

TEST(ChildProcess, ReportsWhatKeptTheChildFromStarting) {
    TempDir dir;
    WriteFile(dir / "plain-file", "x");
    // Each case gives an argv and a working folder that keep the child from starting. `message` is
    // the text the exception must contain: the folder or program, then the system's error text.
    const struct {
        const char* name;
        std::vector<std::string> argv;
        std::string working_dir;
        std::string message;
    } cases[] = {
        {"missing folder", {"pwd"}, (dir / "missing").string(),
         "cannot enter " + (dir / "missing").string() + " for pwd: No such file or directory"},
        {"a file as folder", {"pwd"}, (dir / "plain-file").string(),
         "cannot enter " + (dir / "plain-file").string() + " for pwd: Not a directory"},
        {"missing program", {"no-such-program-here"}, dir.path().string(),
         "cannot start no-such-program-here: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // When the constructor returns instead of throwing, the case fails and reports the
            // child's pid. When it throws, only a substring match against the message is required,
            // so text around it may differ.
            ChildProcess child(c.argv, {}, {}, c.working_dir);
            ADD_FAILURE() << "started, pid " << child.pid();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace testsupport
