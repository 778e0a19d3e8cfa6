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
    std::string Probe(const std::vector<std::string>& arguments, int expected_status = 0) {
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
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), expected_status);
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

    // The log folder and every file in it are the user's alone.
    static void ExpectPrivate(const fs::path& folder) {
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_symlink()) continue;  // glog's "latest file" links
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
            EXPECT_EQ(entry.path().filename().string().rfind("platform_probe.", 0), 0u)
                << "named after the program";
            ++files;
        }
        EXPECT_GT(files, 0) << "a log file was written in " << folder;
    }

    TempDir temp_;
    const std::string installed_ = "[appkey]\nappkey=K123\n[channel]\nchannel=7\n";
};

TEST_F(InstalledOrPortable, AWritableProgramFolderKeepsSettingsAndLogBesideTheProgram) {
    WriteFile(temp_ / "program" / "custom.ini", installed_);
    const std::string program = (temp_ / "program").string() + "/";
    EXPECT_EQ(Probe({"paths"}), program + "\n" + program + "custom.ini\n");
    EXPECT_EQ(Probe({"log", "portable-marker"}), "ok\n");
    EXPECT_TRUE(LogHas(temp_ / "program" / "log", "portable-marker")) << "the log is beside the program";
    ExpectPrivate(temp_ / "program" / "log");
    EXPECT_FALSE(fs::exists(temp_ / "cwd" / "log")) << "nothing is written to the working folder";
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
    ExpectPrivate(temp_ / "state" / "parlomo");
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

// A log folder an older version made readable for everyone is narrowed before anything is
// written into it; one that belongs to another user is not used at all.
TEST_F(InstalledOrPortable, TheLogFolderIsNarrowedWhenOursAndRefusedWhenNot) {
    struct {
        const char* name;
        fs::perms mode;
        bool other_owner;
        const char* answer;
        fs::perms mode_after;
    } cases[] = {
        {"ours, open to all", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec,
         false, "ok\n", fs::perms::owner_all},
        {"ours, writable by all", fs::perms::all, false, "ok\n", fs::perms::owner_all},
        {"another user's", fs::perms::all, true, "", fs::perms::all},
    };
    const fs::path log = temp_ / "program" / "log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_owner && !testsupport::RunningAsRoot()) continue;  // only root can give a folder away
        fs::remove_all(log);
        fs::create_directory(log);
        GiveToProbeUser(log);
        // The probe runs as nobody when we are root: root is the other user then.
        if (c.other_owner) {
            ASSERT_EQ(chown(log.c_str(), 0, 0), 0);
        }
        fs::permissions(log, c.mode);
        const std::string answer = Probe({"log", "narrowing-marker"}, *c.answer ? 0 : 1);
        if (*c.answer) {
            EXPECT_EQ(answer, c.answer);
            ExpectPrivate(log);
        } else {
            EXPECT_NE(answer.find("belongs to another user"), std::string::npos) << answer;
            EXPECT_EQ(fs::directory_iterator(log), fs::directory_iterator()) << "nothing written there";
        }
        EXPECT_EQ(fs::status(log).permissions(), c.mode_after);
    }
}

}  // namespace
}  // namespace parlomo
