// Program folder, settings path and the log, seen from a real separate program.
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/program_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/nobody_child.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ChildProcess;
using testsupport::RunAndCapture;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string BinFolder() { return fs::canonical(".").string() + "/"; }

TEST(ProgramPaths, FolderOfTheRunningProgramOrTheOverride) {
    unsetenv(kProgramDirVariable);
    EXPECT_EQ(RunAndCapture({"./platform_probe", "paths"}),
              BinFolder() + "\n" + BinFolder() + "custom.ini\n");

    // A real, writable folder: the settings stay beside the (overridden) program.
    TempDir override;
    const std::string with_slash = override.path().string() + "/";
    struct {
        std::string override_value;
        std::string folder;
    } cases[] = {{override.path().string(), with_slash}, {with_slash, with_slash}, {"", BinFolder()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override_value);
        setenv(kProgramDirVariable, c.override_value.c_str(), 1);
        EXPECT_EQ(ProgramFolder(), c.folder) << "this test program lives in the same folder";
        EXPECT_EQ(RunAndCapture({"./platform_probe", "paths"}), c.folder + "\n" + c.folder + "custom.ini\n");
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

TEST(ProgramPaths, UserFoldersFollowTheBaseFolderVariablesOrTheHomeFolder) {
    struct {
        std::optional<std::string> config_home, state_home;
        const char* config;
        const char* state;
    } cases[] = {
        {"/x/config", "/x/state", "/x/config/parlomo/", "/x/state/parlomo/"},
        {std::nullopt, std::nullopt, "/home/u/.config/parlomo/", "/home/u/.local/state/parlomo/"},
        {"", "", "/home/u/.config/parlomo/", "/home/u/.local/state/parlomo/"},
        // Relative values are invalid for the base folder rules and ignored.
        {"rel/config", "rel/state", "/home/u/.config/parlomo/", "/home/u/.local/state/parlomo/"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
        ScopedEnv state("XDG_STATE_HOME", c.state_home);
        EXPECT_EQ(UserConfigFolder(), c.config);
        EXPECT_EQ(UserStateFolder(), c.state);
    }
}

// A real program folder, user folders and working folder for the probe. As root, the probe
// runs as nobody, since root may write into any folder and only another user meets the
// permissions the way a desktop user meets an installed program's folder.
class InstalledOrPortable : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        for (const char* name : {"program", "config", "state", "cwd"}) {
            fs::create_directory(temp_ / name);
            GiveToProbeUser(temp_ / name);
        }
    }
    void TearDown() override { fs::permissions(temp_ / "program", fs::perms::owner_all); }

    void GiveToProbeUser(const fs::path& path) {
        if (testsupport::RunningAsRoot()) {
            ASSERT_EQ(chown(path.c_str(), testsupport::kNobodyUser, testsupport::kNobodyUser), 0);
        }
    }
    // The program folder as a system-wide install leaves it: readable, not writable.
    void MakeProgramFolderReadOnly() {
        fs::path program = temp_ / "program";
        if (testsupport::RunningAsRoot()) {
            ASSERT_EQ(chown(program.c_str(), 0, 0), 0);
        }
        ASSERT_EQ(chmod(program.c_str(), 0555), 0);
    }

    // Runs the probe with the arguments in the working folder against the private folders;
    // returns what it printed.
    std::string Probe(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv;
        if (testsupport::RunningAsRoot())
            argv = {"setpriv", "--reuid=" + std::to_string(testsupport::kNobodyUser),
                    "--regid=" + std::to_string(testsupport::kNobodyUser), "--clear-groups", "--"};
        argv.push_back(BinFolder() + "platform_probe");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const fs::path output = temp_ / "probe.out";
        ChildProcess child(argv,
                           {std::string(kProgramDirVariable) + "=" + (temp_ / "program").string(),
                            "XDG_CONFIG_HOME=" + (temp_ / "config").string(),
                            "XDG_STATE_HOME=" + (temp_ / "state").string()},
                           output.string(), (temp_ / "cwd").string());
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0);
        return ReadFile(output);
    }

    // Whether an information log file in `folder` holds `marker`.
    static bool LogHas(const fs::path& folder, const std::string& marker) {
        if (!fs::is_directory(folder)) return false;
        for (const auto& entry : fs::directory_iterator(folder))
            if (!entry.is_symlink() && entry.path().filename().string().find(".INFO.") != std::string::npos &&
                ReadFile(entry.path()).find(marker) != std::string::npos)
                return true;
        return false;
    }

    TempDir temp_;
    const std::string installed_ = "[appkey]\nappkey=K123\n[channel]\nchannel=7\n";
};

TEST_F(InstalledOrPortable, AWritableProgramFolderKeepsSettingsAndLogBesideTheProgram) {
    WriteFile(temp_ / "program" / "custom.ini", installed_);
    const std::string program = (temp_ / "program").string() + "/";
    EXPECT_EQ(Probe({"paths"}), program + "\n" + program + "custom.ini\n");
    EXPECT_EQ(Probe({"log", "portable-marker"}), "ok\n");
    EXPECT_TRUE(LogHas(temp_ / "cwd" / "log", "portable-marker"));
    EXPECT_FALSE(fs::exists(temp_ / "config" / "parlomo")) << "nothing is made in the user's folders";
    EXPECT_FALSE(fs::exists(temp_ / "state" / "parlomo"));
}

TEST_F(InstalledOrPortable, AReadOnlyProgramFolderGivesTheUsersSettingsSeededFromTheInstalledOnes) {
    WriteFile(temp_ / "program" / "custom.ini", installed_);
    MakeProgramFolderReadOnly();
    const std::string program = (temp_ / "program").string() + "/";
    const fs::path settings = temp_ / "config" / "parlomo" / "custom.ini";
    EXPECT_EQ(Probe({"paths"}), program + "\n" + settings.string() + "\n");
    EXPECT_EQ(ReadFile(settings), installed_) << "the provisioned keys carry over";
    EXPECT_EQ(fs::status(settings.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A later start finds the user's own settings and leaves them as they are.
    WriteFile(settings, "[appkey]\nappkey=mine\n");
    EXPECT_EQ(Probe({"paths"}), program + "\n" + settings.string() + "\n");
    EXPECT_EQ(ReadFile(settings), "[appkey]\nappkey=mine\n");

    EXPECT_EQ(Probe({"log", "installed-marker"}), "ok\n");
    EXPECT_TRUE(LogHas(temp_ / "state" / "parlomo", "installed-marker"));
    EXPECT_FALSE(fs::exists(temp_ / "cwd" / "log")) << "nothing is written to the working folder";
}

TEST_F(InstalledOrPortable, AReadOnlyProgramFolderWithoutSettingsStartsFromDefaults) {
    MakeProgramFolderReadOnly();
    const fs::path settings = temp_ / "config" / "parlomo" / "custom.ini";
    EXPECT_EQ(Probe({"paths"}), (temp_ / "program").string() + "/\n" + settings.string() + "\n");
    EXPECT_TRUE(fs::is_directory(settings.parent_path())) << "ready for the first write";
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_EQ(fs::directory_iterator(settings.parent_path()), fs::directory_iterator())
        << "no staging copy is left behind";
}

}  // namespace
}  // namespace parlomo
