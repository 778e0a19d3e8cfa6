// Program folder, settings path and the log, seen from a real separate program.
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/program_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunAndCapture;
using testsupport::TempDir;

std::string BinFolder() { return fs::canonical(".").string() + "/"; }

TEST(ProgramPaths, FolderOfTheRunningProgramOrTheOverride) {
    unsetenv(kProgramDirVariable);
    EXPECT_EQ(RunAndCapture({"./platform_probe", "paths"}),
              BinFolder() + "\n" + BinFolder() + "custom.ini\n");

    struct {
        const char* override_value;
        const char* folder;
    } cases[] = {{"/srv/parlomo", "/srv/parlomo/"}, {"/srv/parlomo/", "/srv/parlomo/"}, {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override_value);
        setenv(kProgramDirVariable, c.override_value, 1);
        std::string folder = c.folder ? c.folder : BinFolder();
        EXPECT_EQ(ProgramFolder(), folder) << "this test program lives in the same folder";
        EXPECT_EQ(RunAndCapture({"./platform_probe", "paths"}), folder + "\n" + folder + "custom.ini\n");
    }
    unsetenv(kProgramDirVariable);
}

TEST(Logging, InfoLinesReachTheLogFolderUnderTheCurrentFolder) {
    TempDir cwd;
    std::string probe = BinFolder() + "platform_probe";
    int status = -1;
    // Run it from the temporary folder: "./log" is relative to the current folder.
    fs::path previous = fs::current_path();
    fs::current_path(cwd.path());
    std::string output = RunAndCapture({probe, "log", "start-up-marker"}, &status);
    fs::current_path(previous);
    EXPECT_EQ(output, "ok\n");
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(fs::is_directory(cwd / "log")) << "the folder is created when missing";
    bool found = false;
    for (const auto& entry : fs::directory_iterator(cwd / "log")) {
        if (entry.is_symlink() || entry.path().filename().string().find(".INFO.") == std::string::npos)
            continue;
        EXPECT_EQ(entry.path().filename().string().rfind("platform_probe.", 0), 0u)
            << "named after the program";
        found = found || ReadFile(entry.path()).find("start-up-marker") != std::string::npos;
    }
    EXPECT_TRUE(found) << "the info line was flushed to a file in ./log";
}

}  // namespace
}  // namespace parlomo
