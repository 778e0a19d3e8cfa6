// What reaches the main window when the recorder the client started hears speech: a spoken
// sentence plays as the sound card (KWO_RECORDER_WAV) and the project's cloud service on
// loopback recognizes it. The program itself never starts a recording; the test does, to
// drive the callbacks the client registered as the library drives them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/recognition/sdk_recorder/sdk_recorder_client.h"
#include "app/recognition/sdk_recorder/tests/client_working_folder.h"
#include "app/tests/recording_result_operations.h"
#include "sdk/recorder/tests/wav_fixture.h"
#include "sdk/tests/cloud_service_child.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace parlomo {
namespace {

using namespace std::chrono_literals;

TEST(SdkRecorderClientRecording, TheEndOfRecordingAndTheWordsAreDelivered) {
    sdktest::CloudServiceChild service(
        testing::ProgramFolder(),
        std::string(testing::kTestAppKey) + ":" + testing::kTestDeveloperKey);
    ASSERT_GT(service.port(), 0) << service.Log();
    testing::WorkingFolder work;
    work.WriteAccount(testing::AccountText(service.Url()));
    recordertest::WriteWav(work.path() / "speech.wav",
                           sdktest::Join({sdktest::Silence(400),
                                          sdktest::Speak("what is the weather like today"),
                                          sdktest::Silence(1500)}),
                           16000);
    testsupport::ScopedEnv wav("KWO_RECORDER_WAV", (work.path() / "speech.wav").string());

    testing::RecordingResultOperations results;
    SdkRecorderClient client(testing::LoadedSdk(), results);
    ASSERT_TRUE(client.Init("asr.cloud.freetalk"));
    // A busy service may answer a piece late: the engine waits as long as it allows.
    ASSERT_EQ(kwo_asr_recorder_start("capkey=asr.cloud.freetalk,netTimeout=30", nullptr),
              KWO_RECORDER_SUCCESS)
        << work.SdkLog();
    // The end of the sentence ends the recording; the final result follows.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return results.calls().size() >= 2; }, 180s))
        << work.SdkLog() << service.Log();

    // The order of the two is the recorder's (its device and record threads); what the
    // client makes of each is what counts here.
    std::vector<std::string> calls = results.calls();
    ASSERT_EQ(calls.size(), 2u);
    if (calls[1] == "ansi  last") std::swap(calls[0], calls[1]);
    EXPECT_EQ(calls[0], "ansi  last");
    // The engine hears espeak-ng's voice well, though not perfectly; the text is a piece
    // that does not end the press.
    EXPECT_EQ(calls[1].rfind("ansi ", 0), 0u) << calls[1];
    EXPECT_NE(calls[1].find("weather"), std::string::npos) << calls[1];
    EXPECT_EQ(calls[1].find(" last"), std::string::npos) << calls[1];
    EXPECT_GT(client.recognition_start(), 0);
}

}  // namespace
}  // namespace parlomo
