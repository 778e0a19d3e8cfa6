// Spoken sentences (espeak-ng) played as the sound card while the recorder recognizes them:
// through the local free-talk engine over PocketSphinx, and through the cloud engine against
// the project's cloud service on loopback. Each case checks the events in their order and
// the words heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/recorder/tests/recorder_events.h"
#include "sdk/recorder/tests/wav_fixture.h"
#include "sdk/tests/cloud_service_child.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using recordertest::RecorderEvents;
using recordertest::Report;

constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";
constexpr const char* kAccount = "app-7:dev-7";

fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The events without the intermediate results, which an engine may or may not give.
std::vector<int> WithoutProgress(const std::vector<int>& events) {
    std::vector<int> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [](int e) { return e != RECORDER_EVENT_RECOGNIZE_PROCESS; });
    return kept;
}

std::vector<std::string> FinalTexts(const std::vector<Report>& reports) {
    std::vector<std::string> texts;
    for (const Report& r : reports) {
        if (r.kind == Report::kFinish) texts.push_back(r.text);
    }
    return texts;
}

class RecorderRecognition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service_ = new sdktest::CloudServiceChild(Folder().parent_path(), kAccount);
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        ASSERT_GT(service_->port(), 0) << service_->Log();
        const std::string folder = dir_.path().string() + "/";
        const std::string sys = "appKey=app-7,developerKey=dev-7,cloudUrl=" + service_->Url() +
                                ",authpath=" + folder + ",logfilepath=" + folder +
                                ",loglevel=3,logfilesize=100000000";
        ASSERT_EQ(kwo_init(sys.c_str()), 0);
    }
    void TearDown() override {
        kwo_asr_recorder_release();
        kwo_release();
    }

    // Plays `parts` (spoken and silent) as the sound card.
    void Play(const std::vector<sdktest::Pcm>& parts) {
        recordertest::WriteWav(dir_ / "speech.wav", sdktest::Join(parts), 16000);
        wav_.emplace("KWO_RECORDER_WAV", (dir_ / "speech.wav").string());
    }
    int Init(const std::string& config) {
        const AsrRecorderCallbacks callbacks = events_.Callbacks();
        return kwo_asr_recorder_init(config.c_str(), &callbacks);
    }
    std::string Log() const { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

    static sdktest::CloudServiceChild* service_;
    testsupport::TempDir dir_;
    std::optional<testsupport::ScopedEnv> wav_;
    RecorderEvents events_;
};
sdktest::CloudServiceChild* RecorderRecognition::service_ = nullptr;

// One sentence ends the recording by itself: the engine hears the end of speech.
TEST_F(RecorderRecognition, SentenceEndsTheRecordingAndIsRecognized) {
    struct Case {
        const char* what;
        std::string init;
        std::string start;
    };
    const Case cases[] = {
        {"local free talk", std::string("initCapkeys=asr.local.freetalk,datapath=") + kModel,
         "capkey=asr.local.freetalk"},
        // A busy service may answer a piece late: the engine waits as long as it allows.
        {"cloud free talk", "initCapkeys=asr.cloud.freetalk",
         "capkey=asr.cloud.freetalk,netTimeout=30"},
    };
    // The quiet after the words is long, so that the end of speech comes before the file's
    // end however late the record thread runs; the recording stops there.
    Play({sdktest::Silence(400), sdktest::Speak("what is the weather like today"),
          sdktest::Silence(5000)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderEvents events;
        const AsrRecorderCallbacks callbacks = events.Callbacks();
        ASSERT_EQ(kwo_asr_recorder_init(c.init.c_str(), &callbacks), 0);
        ASSERT_EQ(kwo_asr_recorder_start(c.start.c_str(), nullptr), 0);
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_TASK_FINISH)) << Log();
        EXPECT_EQ(WithoutProgress(events.EventSequence()),
                  (std::vector<int>{RECORDER_EVENT_BEGIN_RECORD, RECORDER_EVENT_BEGIN_RECOGNIZE,
                                    RECORDER_EVENT_END_RECORD, RECORDER_EVENT_RECOGNIZE_COMPLETE,
                                    RECORDER_EVENT_TASK_FINISH}));
        const std::vector<std::string> texts = FinalTexts(events.Reports());
        ASSERT_EQ(texts.size(), 1u);
        // The engines hear espeak-ng's voice well, though not perfectly.
        EXPECT_NE(texts[0].find("weather"), std::string::npos) << texts[0];
        EXPECT_EQ(kwo_asr_recorder_release(), 0);
    }
}

// A continuous session gives each sentence's words as it ends and records on.
TEST_F(RecorderRecognition, ContinuousSessionRecognizesEachSentence) {
    Play({sdktest::Silence(400), sdktest::Speak("please call me tomorrow morning"),
          sdktest::Silence(1500),
          sdktest::Speak("what is the weather like today"), sdktest::Silence(1500)});
    ASSERT_EQ(Init(std::string("initCapkeys=asr.local.freetalk,datapath=") + kModel), 0);
    ASSERT_EQ(kwo_asr_recorder_start("capkey=asr.local.freetalk,continuous=yes", nullptr), 0);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_END_RECORD)) << Log();
    EXPECT_EQ(events_.Count(RECORDER_EVENT_TASK_FINISH), 0);
    EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 0);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_TASK_FINISH)) << Log();
    const std::vector<std::string> texts = FinalTexts(events_.Reports());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts[0].find("tomorrow morning"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("weather"), std::string::npos) << texts[1];
    EXPECT_EQ(events_.Count(RECORDER_EVENT_BEGIN_RECOGNIZE), 2);
    EXPECT_EQ(kwo_asr_recorder_release(), 0);
}

}  // namespace
