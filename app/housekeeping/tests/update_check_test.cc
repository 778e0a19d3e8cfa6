// The update check against the real web services serving a test site from a folder: the
// version file, the installer (a script that records its arguments) and its digest.
#include "app/housekeeping/update_check.h"
#include "platform/profile_store.h"
#include "platform/shell_open.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(VersionFileTest, VersionNumbersReadAsDecimals) {
    const struct {
        const char* text;
        double version;
    } cases[] = {{"1.10", 1.1}, {"1.9", 1.9}, {"2", 2}, {" 3.5 beta", 3.5}, {"v2.0", 0}, {"", 0}, {"abc", 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReadVersionNumber(c.text), c.version) << c.text;
    EXPECT_LT(ReadVersionNumber("1.10"), ReadVersionNumber("1.9")) << "numeric, not by parts";

    const std::string digest(64, 'a');
    EXPECT_DOUBLE_EQ(ParseVersionFile("2.5\n" + digest + "\n").version, 2.5);
    EXPECT_EQ(ParseVersionFile("2.5\r\n" + std::string(64, 'A') + "\r\n").sha256, digest) << "lower case, CR dropped";
    EXPECT_DOUBLE_EQ(ParseVersionFile("1234567.891").version, 1234567.8) << "the first nine characters";
    EXPECT_EQ(ParseVersionFile("2.5").sha256, "");
    EXPECT_EQ(ParseVersionFile("2.5\nnot a digest").sha256, "");
    EXPECT_EQ(ParseVersionFile("2.5\n" + std::string(63, 'a') + "g").sha256, "");
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(site() / "update" / "beta");
        fs::create_directories(site() / "download");
        fs::create_directories(program());
        // The installer records the arguments it was started with.
        WriteFile(site() / "download" / "ParlomoGEN.exe",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "installed.txt").string() + "'\n");
        const fs::path log = dir_ / "web.log";
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        service_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(bin / "web_services").string(), "--port", "0", "--files", site().string()},
            std::vector<std::string>{"XDG_STATE_HOME=" + (dir_ / "state").string()}, log.string());
        std::smatch match;
        std::string text;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                text = ReadFile(log);
                return std::regex_search(text, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
            },
            30s))
            << text;
        base_ = "http://127.0.0.1:" + match[1].str();
    }

    fs::path site() const { return dir_ / "site"; }
    fs::path program() const { return dir_ / "program"; }
    std::string Settings(const std::string& mainver, const std::string& base) const {
        return "[channel]\nchannel=beta\n[mainver]\nmainver=" + mainver + "\n[services]\nupdate=" + base + "\n";
    }
    void Publish(const std::string& version_file) { WriteFile(site() / "update" / "beta" / "update.txt", version_file); }
    std::string InstallerDigest() const { return Sha256OfFile((site() / "download" / "ParlomoGEN.exe").string()); }

    // Runs one check to its end; what it told the user and whether it ended the program.
    void Check(bool manual, const std::string& settings) {
        WriteFile(program() / "custom.ini", settings);
        UpdateCheckHost host;
        host.run_on_ui = [](std::function<void()> task) { task(); };
        host.tell = [this](std::u16string_view text, std::u16string_view) {
            std::lock_guard lock(mutex_);
            told_.emplace_back(text);
        };
        host.end_program = [this] {
            std::lock_guard lock(mutex_);
            ended_ = true;
        };
        UpdateChecker checker(*profile_, *shell_, (program() / "custom.ini").string(), program().string() + "/",
                              host, 0ms);
        manual ? checker.StartManual() : checker.StartAutomatic();
        ASSERT_TRUE(checker.WaitIdle(60s)) << "the check did not end";
    }
    std::vector<std::u16string> Told() {
        std::lock_guard lock(mutex_);
        return told_;
    }
    bool Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    // The installer runs detached: what it recorded, once it has.
    std::string Installed() {
        const fs::path file = dir_ / "installed.txt";
        testsupport::WaitUntil([&] { return fs::exists(file) && !ReadFile(file).empty(); }, 15s);
        return fs::exists(file) ? ReadFile(file) : std::string();
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> service_;
    std::string base_;
    std::unique_ptr<ProfileStore> profile_ = MakeProfileStore();
    std::unique_ptr<ShellOpen> shell_ = MakeShellOpen();
    std::mutex mutex_;
    std::vector<std::u16string> told_;
    bool ended_ = false;
};

TEST_F(UpdateCheckTest, ANewerVersionIsDownloadedCheckedAndStarted) {
    Publish("2.0\n" + InstallerDigest() + "\n");
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kManualUpdateFoundMessage});
    EXPECT_TRUE(Ended()) << "the program ends for the installer";
    EXPECT_EQ(Installed(), "/install\n");
    EXPECT_FALSE(fs::exists(program() / "Update.ini"));
    struct stat st {};
    ASSERT_EQ(stat((program() / kInstallerName).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(UpdateCheckTest, TheComparisonIsNumeric) {
    // 1.10 reads as 1.1, below 1.9: the automatic check updates.
    Publish("1.9\n" + InstallerDigest() + "\n");
    ASSERT_NO_FATAL_FAILURE(Check(false, Settings("1.10", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kAutomaticUpdateFoundMessage});
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Installed(), "/install\n");
}

TEST_F(UpdateCheckTest, EqualVersionsUpdateNothing) {
    Publish("1.5\n" + InstallerDigest() + "\n");
    ASSERT_NO_FATAL_FAILURE(Check(false, Settings("1.5", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{}) << "the automatic check stays silent";
    EXPECT_TRUE(fs::exists(program() / "Update.ini")) << "and keeps the version file";
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.5", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kLatestVersionMessage});
    EXPECT_FALSE(fs::exists(program() / "Update.ini"));
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(fs::exists(program() / kInstallerName));
}

TEST_F(UpdateCheckTest, AnInstallerThatCannotBeVerifiedIsNotStarted) {
    const struct {
        const char* name;
        std::string version_file;
    } cases[] = {
        {"wrong digest", "2.0\n" + std::string(64, '0') + "\n"},
        {"no digest", "2.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told_.clear();
        Publish(c.version_file);
        ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", base_)));
        EXPECT_EQ(Told(), (std::vector<std::u16string>{kManualUpdateFoundMessage, kUpdateNotVerifiedMessage}));
        EXPECT_FALSE(Ended());
        EXPECT_FALSE(fs::exists(program() / kInstallerName)) << "the unverified file is removed";
        EXPECT_FALSE(fs::exists(dir_ / "installed.txt"));
    }
}

TEST_F(UpdateCheckTest, WithTheServiceDownALeftoverVersionFileIsRead) {
    testsupport::WriteFile(program() / "Update.ini", "1.0\n");
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", "http://127.0.0.1:1")));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kLatestVersionMessage}) << "only the leftover file says so";

    // Newer in the leftover, but no installer to download: the message, nothing started.
    told_.clear();
    testsupport::WriteFile(program() / "Update.ini", "3.0\n" + std::string(64, 'a') + "\n");
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", "http://127.0.0.1:1")));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kManualUpdateFoundMessage});
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(fs::exists(program() / kInstallerName));
}

}  // namespace
}  // namespace parlomo
