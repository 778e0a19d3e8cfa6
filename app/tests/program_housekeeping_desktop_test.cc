// The real program's reports, update check and feedback against the real web services,
// which the test starts itself on 127.0.0.1:2226 with a store and a test site of its own
// (runj.sh then finds them running).
#include "app/housekeeping/feedback_dlg.h"
#include "app/housekeeping/update_check.h"
#include "app/tests/program_desktop_fixture.h"
#include "outside/web_services/report_store.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlomo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parlomo::x11::testing::PumpFor;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::Xdotool;

class HousekeepingTest : public ProgramDesktopTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::WaitForPortFree(kWebServicesPort, 120s)) << "port 2226 stayed busy";
        fs::create_directories(site() / "update" / "beta");
        fs::create_directories(site() / "download");
        web_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(BinFolder() / "web_services").string(), "--port",
                                     std::to_string(kWebServicesPort), "--db", store().string(), "--files",
                                     site().string()},
            std::vector<std::string>{}, (folder_.path() / "web.log").string());
        ASSERT_TRUE(PumpUntil([] { return testsupport::TcpPortOpen(kWebServicesPort); }, 30s))
            << testsupport::ReadFile(folder_.path() / "web.log");
    }
    void TearDown() override {
        if (web_) web_->stop();
    }

    fs::path site() const { return folder_.path() / "site"; }
    fs::path store() const { return folder_.path() / "reports.sqlite"; }
    std::vector<web::ReportRow> Rows(std::string_view table) const {
        std::string error;
        return web::ReadRows(store(), std::string(table), &error);
    }

    std::unique_ptr<testsupport::ChildProcess> web_;
};

TEST_F(HousekeepingTest, AStartAndEveryPressAreReported) {
    testsupport::WriteFile(folder_.path() / "Update.ini", "[MAINVER]\nmainver=2.5\n");
    ASSERT_NO_FATAL_FAILURE(
        StartWithScriptedService("[channel]\nchannel=beta\n[appkey]\nappkey=a b&c\n[SN]\nSN=sn-1\n"));
    ASSERT_TRUE(PumpUntil([&] { return Rows(web::kDeviceReportsTable).size() == 1; }, 15s)) << "no device report";
    const web::ReportRow device = Rows(web::kDeviceReportsTable)[0];
    EXPECT_EQ(device.at("uuid"), "a b&c") << "the appkey arrives whole";
    EXPECT_EQ(device.at("customerChannel"), "beta");
    EXPECT_EQ(device.at("sn"), "a b&c");
    EXPECT_EQ(device.at("pushChannelId"), "a b&c");
    EXPECT_EQ(device.at("imei"), "sn-1");
    EXPECT_EQ(device.at("version"), "2.5");

    for (int press = 0; press < 5; ++press) HeldPress();
    ASSERT_TRUE(PumpUntil([&] { return Rows(web::kKeyReportsTable).size() >= 5; }, 15s))
        << Rows(web::kKeyReportsTable).size() << " key reports";
    PumpFor(300ms);  // a sixth would have arrived by now
    const std::vector<web::ReportRow> keys = Rows(web::kKeyReportsTable);
    EXPECT_EQ(keys.size(), 5u);
    for (const web::ReportRow& row : keys) {
        EXPECT_EQ(row.at("action_type"), "key_down");
        EXPECT_EQ(row.at("resultCode"), "200");
        EXPECT_EQ(row.at("uuid"), "a b&c");
        EXPECT_EQ(row.at("imei"), "sn-1");
        EXPECT_EQ(row.at("version"), "2.5");
    }
}

TEST_F(HousekeepingTest, TheBatteryWarningStopsTheMscDictationWhichReportsItsKeyUp) {
    // A recording stands in for the sound card, so that the msc dictation has a device.
    const std::string wav = (folder_.path() / "microphone.wav").string();
    ASSERT_EQ(x11::testing::RunPumping({"espeak-ng", "-v", "en-us", "-w", wav, "open the window"}), 0);
    folder_.AddEnvironment("PARLOMO_CAPTURE_WAV=" + wav);
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    Xdotool({"key", "ctrl+0"});
    // The dictation was not listening: the stop succeeds and says so with code 0.
    ASSERT_TRUE(PumpUntil([&] { return Rows(web::kKeyReportsTable).size() == 1; }, 30s))
        << Rows(web::kKeyReportsTable).size() << " key reports";
    const web::ReportRow row = Rows(web::kKeyReportsTable)[0];
    EXPECT_EQ(row.at("action_type"), "key_up");
    EXPECT_EQ(row.at("resultCode"), "0");
}

constexpr Spot kUpdateItem{115, 219}, kFeedbackItem{115, 253};
constexpr Spot kTitleField{288, 61}, kPhoneField{288, 97}, kContentField{240, 215}, kSubmit{312, 335};

// The menu of the running program, opened as a later `parlomo --menu` does.
std::optional<ProgramFolder::Geometry> OpenMenu(ProgramFolder& folder, int pid) {
    Xdotool({"mousemove", "500", "600"});
    EXPECT_EQ(folder.RunToEnd(20s, {"--menu"}), 0);
    return ProgramFolder::WaitForVisibleWindow(pid, "230x312");
}

// The program installs only what its maker signed. A site signed with any other key (a test
// cannot hold the maker's) is refused: the download is removed, nothing starts, the user is
// told and the program runs on. The maker-signed path is the checker's own suite's, with a
// key it is given.
TEST_F(HousekeepingTest, TheMenusUpdateCheckStartsNothingTheMakerDidNotSign) {
    const fs::path installer = site() / "download" / "ParlomoGEN.exe";
    const fs::path installed = folder_.path() / "installed.txt";
    testsupport::WriteFile(installer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + installed.string() + "'\n");
    const std::string sign_update = std::string(PARLOMO_SOURCE_DIR) + "/scripts/sign-update";
    const std::string key = (folder_.path() / "not-the-maker.pem").string();
    int status = -1;
    const std::string made = testsupport::RunAndCapture({sign_update, "keygen", key}, &status);
    ASSERT_EQ(status, 0) << made;
    const std::string version_file =
        testsupport::RunAndCapture({sign_update, "sign", key, installer.string(), "2.0"}, &status);
    ASSERT_EQ(status, 0) << version_file;
    testsupport::WriteFile(site() / "update" / "beta" / "update.txt", version_file);
    const std::string settings = "[channel]\nchannel=beta\n[services]\nupdate=http://127.0.0.1:" +
                                 std::to_string(kWebServicesPort) + "\n[mainver]\nmainver=";

    // Equal versions first: the check says so and the program runs on.
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService(settings + "2.0\n"));
    std::optional<ProgramFolder::Geometry> menu = OpenMenu(folder_, pid_);
    ASSERT_TRUE(menu);
    ClickAt(*menu, kUpdateItem);
    EXPECT_TRUE(folder_.WaitForMessage(Utf8(kLatestVersionMessage), 30s));

    // A newer one, signed by someone else: fetched, refused, removed, never asked about.
    folder_.WriteSettings(settings + "1.0\n");
    menu = OpenMenu(folder_, pid_);
    ASSERT_TRUE(menu);
    ClickAt(*menu, kUpdateItem);
    EXPECT_TRUE(folder_.WaitForMessage(Utf8(kUpdateNotVerifiedMessage), 30s));
    EXPECT_FALSE(fs::exists(folder_.path() / kInstallerName)) << "the refused download is removed";
    EXPECT_FALSE(fs::exists(installed)) << "nothing was started";
    for (const std::string& line : folder_.Messages()) {
        EXPECT_EQ(line.find(Utf8(kManualUpdateFoundMessage)), std::string::npos)
            << "the user is not asked to install what was refused: " << line;
    }
    EXPECT_EQ(folder_.Program(0).wait(1s), -1) << "the program runs on";
}

TEST_F(HousekeepingTest, FeedbackReachesTheStore) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService("[language]\nlanguage=24\n"));
    std::optional<ProgramFolder::Geometry> menu = OpenMenu(folder_, pid_);
    ASSERT_TRUE(menu);
    ClickAt(*menu, kFeedbackItem);
    std::optional<ProgramFolder::Geometry> feedback = ProgramFolder::WaitForVisibleWindow(pid_, "480x360");
    ASSERT_TRUE(feedback) << "no feedback window";
    ClickAt(*feedback, kTitleField);
    ASSERT_NO_FATAL_FAILURE(PasteText("标题"));
    ClickAt(*feedback, kPhoneField);
    Xdotool({"type", "123"});
    ClickAt(*feedback, kContentField);
    Xdotool({"type", "hello world & more"});
    ClickAt(*feedback, kSubmit);
    EXPECT_TRUE(folder_.WaitForMessage(Utf8(kFeedbackSentMessage), 30s));
    ASSERT_TRUE(PumpUntil([&] { return Rows(web::kFeedbackTable).size() == 1; }, 15s));
    const web::ReportRow row = Rows(web::kFeedbackTable)[0];
    EXPECT_EQ(row.at("feedback_content"), "标题|123|hello world & more");
    EXPECT_EQ(row.at("uuid"), "0");
    EXPECT_EQ(row.at("customerChannel"), "Parlomo");
    EXPECT_TRUE(PumpUntil([&] {
        for (const std::string& size : ProgramFolder::VisibleWindowSizes(pid_))
            if (size == "480x360") return false;
        return true;
    })) << "the window closes after a stored feedback";
}

}  // namespace
}  // namespace parlomo::testing
