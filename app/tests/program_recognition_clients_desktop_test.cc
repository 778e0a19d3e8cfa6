// The program's other recognition clients as the running program prepares them at start-up:
// the SDK recorder client with an account file whose cloud is the project's cloud service on
// loopback, and the msc dictation with a recording standing in for the sound card. (The
// battery warning's stop of the msc dictation is in the housekeeping suite, where its key-up
// report arrives.)
#include "app/recognition/language_table.h"
#include "app/shell/main_window.h"
#include "app/tests/program_desktop_fixture.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "sdk/tests/cloud_service_child.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace parlomo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parlomo::x11::testing::PumpUntil;

constexpr char kAppKey[] = "app-program";
constexpr char kDeveloperKey[] = "dev-program";

std::string ReadIfThere(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) ? testsupport::ReadFile(file) : std::string();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ProgramRecognitionClientsTest : public ProgramDesktopTest {
protected:
    fs::path BinFolder() const { return fs::read_symlink("/proc/self/exe").parent_path(); }
    std::string SdkLog() const { return ReadIfThere(folder_.path() / "kwo_sdk.log"); }
    std::string ProgramLog() const { return ReadIfThere(folder_.path() / "log" / "parlomo.INFO"); }
    void WriteAccount(const std::string& url) const {
        fs::create_directories(folder_.path() / "testdata");
        testsupport::WriteFile(folder_.path() / "testdata" / "AccountInfo.txt",
                               std::string("# the test's account\nappKey = ") + kAppKey +
                                   "\ndeveloperKey = " + kDeveloperKey + "\ncloudUrl = " + url +
                                   "\ncapKey = asr.cloud.freetalk\n");
    }
};

TEST_F(ProgramRecognitionClientsTest, AnAccountFilePreparesTheRecorderAndLanguageNineGivesMscEntryZero) {
    sdktest::CloudServiceChild cloud(BinFolder(), std::string(kAppKey) + ":" + kDeveloperKey);
    ASSERT_GT(cloud.port(), 0) << cloud.Log();
    WriteAccount(cloud.Url());
    // A recording stands in for the sound card, so that the msc dictation finds a device.
    const std::string wav = (folder_.path() / "microphone.wav").string();
    ASSERT_EQ(x11::testing::RunPumping({"espeak-ng", "-v", "en-us", "-w", wav, "open the window"}), 0);
    folder_.AddEnvironment("PARLOMO_CAPTURE_WAV=" + wav);
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService("[language]\nlanguage=9\n"));

    // Index 9 chooses the kazak cloud capability for the recorder.
    const std::string init_line = "initCapkeys=asr.cloud.freetalk.kazak,dataPath=./data";
    ASSERT_TRUE(PumpUntil([&] { return Holds(SdkLog(), init_line); }, 30s))
        << "the recorder was not initialised; kwo_sys log:\n"
        << SdkLog() << "\nprogram output:\n"
        << folder_.Output(0);
    // The recorder initialised the SDK core with the cloud engine for that key.
    EXPECT_TRUE(PumpUntil([&] { return Holds(SdkLog(), "[kwo_asr_recorder_init]Leave"); }, 30s)) << SdkLog();
    EXPECT_FALSE(Holds(SdkLog(), "kwo_asr_init failed")) << SdkLog();
    EXPECT_FALSE(Holds(folder_.Output(0), "get account info failed")) << folder_.Output(0);

    // ... and entry 0 of the msc session parameters, since 9 is outside 0..6. Information
    // lines are buffered: a normal end writes them out.
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(folder_.Program(0).wait(20s), 0) << folder_.Output(0);
    EXPECT_TRUE(Holds(ProgramLog(), std::string("msc dictation for language 9: ") + MscSessionParametersFor(0)))
        << ProgramLog();
}

TEST_F(ProgramRecognitionClientsTest, WithoutAnAccountFileTheProgramSaysSoAndDictatesAsBefore) {
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    EXPECT_TRUE(PumpUntil([&] { return Holds(folder_.Output(0), "get account info failed"); }, 30s))
        << folder_.Output(0);
    EXPECT_FALSE(Holds(SdkLog(), "initCapkeys=")) << SdkLog();

    x11::testing::TextWindow editor;
    service_->SetStopScript([](const std::string& token, const std::string&) -> std::optional<std::string> {
        return "{\"token\":\"" + token + "\",\"text\":\"still here\"}";
    });
    HeldPress();
    EXPECT_TRUE(PumpUntil([&] { return editor.Text() == "still here"; }, 30s)) << editor.Text();
}

}  // namespace
}  // namespace parlomo::testing
