// The cloud engine against the project's cloud recognition service: spoken English sent as
// one-shot requests, plain and encoded, comes back as the words that were said.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The service on the port it picked, once its model is loaded; killed with the object.
class CloudService {
public:
    CloudService() {
        log_ = dir_ / "cloud.log";
        process_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(Folder().parent_path() / "cloud_service").string(), "--port",
                                     "0", "--account", "ak-7:dk-7"},
            std::vector<std::string>{}, log_.string());
        std::smatch match;
        std::string text;
        testsupport::WaitUntil(
            [&] {
                text = testsupport::ReadFile(log_);
                return std::regex_search(text, match,
                                         std::regex(R"((^|\n)listening on 127\.0\.0\.1:(\d+)\n)")) &&
                       text.find("] loaded ") != std::string::npos;
            },
            180s);
        port_ = match.empty() ? -1 : std::stoi(match[2]);
    }
    int port() const { return port_; }
    std::string Log() const { return testsupport::ReadFile(log_); }

private:
    testsupport::TempDir dir_;
    fs::path log_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    int port_ = -1;
};

TEST(CloudServiceTest, SpokenWordsComeBack) {
    CloudService service;
    ASSERT_GT(service.port(), 0) << service.Log();
    testsupport::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string config = "appKey=ak-7,developerKey=dk-7,cloudUrl=http://127.0.0.1:" +
                               std::to_string(service.port()) + ",authpath=" + folder +
                               ",logfilepath=" + folder + ",loglevel=3";
    ASSERT_EQ(kwo_init(config.c_str()), 0);
    ASSERT_EQ(kwo_asr_init(""), 0);

    // A moment of room before and after the words helps the decoder.
    auto spoken = [](int rate) {
        return sdktest::Join({sdktest::Silence(300, rate),
                              sdktest::Speak("please call me tomorrow morning", rate),
                              sdktest::Silence(300, rate)});
    };
    const sdktest::Pcm wide = spoken(16000);
    const sdktest::Pcm narrow = spoken(8000);
    struct Case {
        const char* session;
        const sdktest::Pcm* audio;
        const char* words;  // what the model always hears of it
    };
    // The model is wideband: at 8 kHz it loses more of the sentence, and which words it
    // loses depends on what the service's recognizers heard before.
    const Case cases[] = {
        {"audioformat=pcm16k16bit,encode=none", &wide, "tomorrow morning"},
        {"audioformat=pcm16k16bit,encode=ulaw", &wide, "tomorrow morning"},
        {"audioformat=pcm16k16bit,encode=speex", &wide, "tomorrow morning"},
        {"audioformat=pcm8k16bit,encode=alaw", &narrow, "tomorrow"},
    };
    for (const Case& c : cases) {
        int id = -1;
        const std::string session =
            std::string("capkey=asr.cloud.freetalk,vadSwitch=no,") + c.session;
        ASSERT_EQ(kwo_asr_session_start(session.c_str(), &id), 0) << c.session;
        AsrRecogResult result{nullptr, 0};
        EXPECT_EQ(kwo_asr_recog(id, sdktest::Bytes(*c.audio), sdktest::ByteCount(*c.audio), nullptr,
                                nullptr, &result),
                  0)
            << c.session << "\n" << service.Log();
        ASSERT_GE(result.count, 1u) << c.session;
        const std::string heard = result.items[0].text;
        // The model mishears the first words of this voice now and then; the last two it hears.
        EXPECT_NE(heard.find(c.words), std::string::npos) << c.session << ": " << heard;
        kwo_asr_free_recog_result(&result);
        EXPECT_EQ(kwo_asr_session_stop(id), 0);
    }
    EXPECT_EQ(kwo_asr_release(), 0);
    EXPECT_EQ(kwo_release(), 0);
}


// Grammar and dialog recognition and confirmation through the public API, against the
// same service.
class CloudServiceModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(service_.port(), 0) << service_.Log();
        const std::string folder = dir_.path().string() + "/";
        const std::string config = "appKey=ak-7,developerKey=dk-7,cloudUrl=http://127.0.0.1:" +
                                   std::to_string(service_.port()) + ",authpath=" + folder +
                                   ",logfilepath=" + folder + ",loglevel=3";
        ASSERT_EQ(kwo_init(config.c_str()), 0);
        ASSERT_EQ(kwo_asr_init(""), 0);
        initialised_ = true;
    }
    void TearDown() override {
        if (!initialised_) return;
        EXPECT_EQ(kwo_asr_release(), 0);
        EXPECT_EQ(kwo_release(), 0);
    }

    // One recognition of `audio` in a session of `session`; the first candidate's text,
    // or the code when it is not 0.
    std::string Heard(int id, const sdktest::Pcm& audio, const char* config, const char* grammar) {
        AsrRecogResult result{nullptr, 0};
        const int code = kwo_asr_recog(id, sdktest::Bytes(audio), sdktest::ByteCount(audio), config, grammar, &result);
        std::string heard = code != 0 ? "code " + std::to_string(code)
                                      : result.count > 0 ? std::string(result.items[0].text) : std::string();
        kwo_asr_free_recog_result(&result);
        return heard;
    }

    static const sdktest::Pcm& Sentence() {
        static const sdktest::Pcm* sentence = new sdktest::Pcm(sdktest::Join(
            {sdktest::Silence(300), sdktest::Speak("please call me tomorrow morning"), sdktest::Silence(300)}));
        return *sentence;
    }

    CloudService service_;
    testsupport::TempDir dir_;
    bool initialised_ = false;
};

TEST_F(CloudServiceModesTest, GrammarGivenInlineAndAsAFile) {
    const std::string grammar =
        "#JSGF V1.0;\ngrammar calls;\npublic <call> = please call me (tomorrow | today) (morning | evening)"
        " | open the door | turn off the light;\n";
    const fs::path file = dir_ / "calls.gram";
    testsupport::WriteFile(file, grammar);
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.grammar,grammartype=jsgf,vadSwitch=no", &id), 0);
    EXPECT_EQ(Heard(id, Sentence(), nullptr, grammar.c_str()), "please call me tomorrow morning") << service_.Log();
    EXPECT_EQ(Heard(id, Sentence(), "isfile=yes", file.c_str()), "please call me tomorrow morning")
        << service_.Log();
    // A grammar the service cannot parse is its refusal: the engine's code 11.
    EXPECT_EQ(Heard(id, Sentence(), nullptr, "#JSGF V1.0;\ngrammar g;\npublic <a> = qwzxvbnmk;\n"), "code 11");
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    const std::string log = service_.Log();
    EXPECT_NE(log.find("jsgf grammar of " + std::to_string(grammar.size()) + " bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("GrammarInvalid"), std::string::npos) << log;
}

TEST_F(CloudServiceModesTest, DialogSecondTurnCarriesTheFirstContext) {
    int id = -1;
    // A cloud dialog names what it is about (an intention or a robot).
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.dialog,intention=calls,vadSwitch=no", &id), 0);
    const std::string first = Heard(id, Sentence(), nullptr, nullptr);
    EXPECT_NE(first.find("tomorrow morning"), std::string::npos) << first;
    const std::string second = Heard(id, Sentence(), nullptr, nullptr);
    EXPECT_NE(second.find("tomorrow morning"), std::string::npos) << second;
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    // The second request brought the first reply's context back: the words of turn 1.
    const std::string log = service_.Log();
    EXPECT_NE(log.find("dialog turn 1,"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog turn 2 after " + std::to_string(first.size()) + " bytes of words"), std::string::npos)
        << log;
}

TEST_F(CloudServiceModesTest, ConfirmationAfterARecognition) {
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk,vadSwitch=no", &id), 0);
    char text[] = "call me, tomorrow";
    AsrConfirmInfo info{text};
    // Nothing recognized yet: no token to confirm.
    EXPECT_NE(kwo_asr_confirm(id, &info), 0);
    EXPECT_NE(Heard(id, Sentence(), nullptr, nullptr).find("tomorrow"), std::string::npos);
    EXPECT_EQ(kwo_asr_confirm(id, &info), 0) << service_.Log();
    // The token is spent with the confirmation.
    EXPECT_NE(kwo_asr_confirm(id, &info), 0);
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    // The blank and the comma arrived decoded: 17 bytes, not the 23 sent.
    EXPECT_NE(service_.Log().find(", 17 bytes of text"), std::string::npos) << service_.Log();
}

}  // namespace
