// Real recognition of sentences spoken by espeak-ng, through kwo_asr and the local engines.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"

namespace {

using sdktest::Pcm;

// Acoustic model directory given as datapath; the local engines need it at this path.
constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";

// code stays -1 unless a session start was tried.
struct Outcome {
    int code = -1;
    std::string text;
    uint32_t score = 0;
    std::vector<int> feed_codes;  // distinct codes of the feeding calls, in order
};

class Recognition : public ::testing::Test {
protected:
    // Synthesized once and shared by every test in the suite, with silence before and after the
    // sentence.
    static void SetUpTestSuite() {
        sentence_ = new Pcm(sdktest::Join({sdktest::Silence(400),
                                           sdktest::Speak("what is the weather like today"),
                                           sdktest::Silence(1500)}));
    }
    static void TearDownTestSuite() { delete sentence_; }

    void SetUp() override {
        // Each test gets a fresh core with this intent file; its weather intent is what the dialog
        // test expects to be chosen.
        testsupport::WriteFile(dir_ / "intents.txt",
                               "# name: keywords\n"
                               "open_door: open the door, door\n"
                               "weather: rain, sunny, weather\n");
        std::string sys = "appKey=app,developerKey=dev,cloudUrl=http://127.0.0.1:9/asr,"
                          "logfilepath=" + dir_.path().string() + ",loglevel=1";
        ASSERT_EQ(kwo_init(sys.c_str()), 0);
        std::string asr = std::string("datapath=") + kModel +
                          ",intentfile=" + (dir_ / "intents.txt").string();
        ASSERT_EQ(kwo_asr_init(asr.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(kwo_asr_release(), 0);
        kwo_release();
    }

    // With piece_bytes 0 the whole clip goes in one call; otherwise it is fed in pieces and a
    // final null, zero-length call asks for the result. Example: 10000 bytes in pieces of 3200 are
    // fed as 3200, 3200, 3200 and 400, then the null call.
    static Outcome Recognize(const std::string& config, const Pcm& pcm, size_t piece_bytes) {
        Outcome outcome;
        int id = -1;
        outcome.code = kwo_asr_session_start(config.c_str(), &id);
        if (outcome.code != 0) return outcome;
        AsrRecogResult result{nullptr, 0};
        const char* bytes = sdktest::Bytes(pcm);
        const uint32_t total = sdktest::ByteCount(pcm);
        if (piece_bytes == 0) {
            outcome.code = kwo_asr_recog(id, bytes, total, nullptr, nullptr, &result);
        } else {
            for (uint32_t offset = 0; offset < total; offset += piece_bytes) {
                uint32_t length = std::min<uint32_t>(piece_bytes, total - offset);
                int rc = kwo_asr_recog(id, bytes + offset, length, nullptr, nullptr, &result);
                // Only changes are kept, so codes 211, 211, 214, 214 are recorded as 211, 214.
                if (outcome.feed_codes.empty() || outcome.feed_codes.back() != rc) {
                    outcome.feed_codes.push_back(rc);
                }
            }
            outcome.code = kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result);
        }
        // Only the first candidate is compared by the tests.
        if (result.count > 0) {
            outcome.text = result.items[0].text;
            outcome.score = result.items[0].score;
        }
        kwo_asr_free_recog_result(&result);
        // EXPECT rather than ASSERT, so a failed stop is reported without losing the outcome
        // already gathered.
        EXPECT_EQ(kwo_asr_session_stop(id), 0);
        return outcome;
    }

    testsupport::TempDir dir_;
    static Pcm* sentence_;
};
Pcm* Recognition::sentence_ = nullptr;

TEST_F(Recognition, FreeTalkOneShot) {
    Outcome o = Recognize("capkey=asr.local.freetalk", *sentence_, 0);
    ASSERT_EQ(o.code, 0);
    // The generic language model hears espeak-ng's voice well, though not perfectly.
    EXPECT_NE(o.text.find("what is the weather"), std::string::npos) << o.text;
}

TEST_F(Recognition, FreeTalkRealTimeEndsAtTheEndOfSpeech) {
    Outcome o = Recognize("capkey=asr.local.freetalk,realtime=yes", *sentence_, 3200);
    ASSERT_EQ(o.code, 0);
    // Feeding answers 211 until the end of speech is found and 214 from then on, including for the
    // pieces that follow.
    EXPECT_EQ(o.feed_codes, (std::vector<int>{211, 214}));
    EXPECT_NE(o.text.find("weather"), std::string::npos) << o.text;
}

TEST_F(Recognition, SameResultHoweverTheAudioIsCut) {
    Outcome whole = Recognize("capkey=asr.local.freetalk", *sentence_, 0);
    ASSERT_EQ(whole.code, 0);
    ASSERT_FALSE(whole.text.empty());
    // Piece boundaries at 1, 3 and 3199 bytes fall at uneven offsets; each must give the same
    // text, score and feed codes as the single call.
    for (size_t piece : {3200u, 1u, 3u, 3199u}) {
        SCOPED_TRACE(piece);
        Outcome cut = Recognize("capkey=asr.local.freetalk,realtime=yes", *sentence_, piece);
        EXPECT_EQ(cut.code, 0);
        EXPECT_EQ(cut.text, whole.text);
        EXPECT_EQ(cut.score, whole.score);
        EXPECT_EQ(cut.feed_codes, (std::vector<int>{211, 214}));
    }
}

TEST_F(Recognition, JsgfGrammar) {
    const char* grammar =
        "#JSGF V1.0;\ngrammar command;\n"
        "public <command> = (open | close) the (door | window | garage) [please];\n";
    uint32_t grammar_id = 0;
    ASSERT_EQ(kwo_asr_load_grammar("capkey=asr.local.grammar.v4,grammartype=jsgf", grammar,
                                   &grammar_id), 0);
    uint32_t bad_id = 0;
    // A malformed grammar is refused with KWO_ERR_GRAMMAR_INVALID while the grammar loaded above
    // stays usable.
    EXPECT_EQ(kwo_asr_load_grammar("capkey=asr.local.grammar.v4", "#JSGF V1.0; <broken", &bad_id),
              KWO_ERR_GRAMMAR_INVALID);
    Pcm close = sdktest::Join({sdktest::Silence(300), sdktest::Speak("close the window"),
                               sdktest::Silence(800)});
    // grammarid selects the grammar loaded above for this session.
    Outcome o = Recognize("capkey=asr.local.grammar.v4,grammarid=" + std::to_string(grammar_id),
                          close, 0);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "close the window");
    EXPECT_GE(o.score, 60u);
    EXPECT_EQ(kwo_asr_unload_grammar(grammar_id), 0);
}

TEST_F(Recognition, DialogResultCarriesResultAndAnswer) {
    Outcome o = Recognize("capkey=asr.local.dialog,dialogMode=freetalk", *sentence_, 0);
    ASSERT_EQ(o.code, 0);
    // The dialog engine's text is JSON holding the recognized "result" and an "answer" whose
    // intention comes from the intent file.
    cJSON* json = cJSON_Parse(o.text.c_str());
    ASSERT_NE(json, nullptr) << o.text;
    cJSON* result = cJSON_GetObjectItem(json, "result");
    cJSON* answer = cJSON_GetObjectItem(json, "answer");
    ASSERT_TRUE(cJSON_IsString(result));
    EXPECT_NE(std::string(result->valuestring).find("weather"), std::string::npos);
    ASSERT_TRUE(cJSON_IsObject(answer));
    cJSON* intention = cJSON_GetObjectItem(answer, "intention");
    ASSERT_TRUE(cJSON_IsObject(intention)) << o.text;
    EXPECT_STREQ(cJSON_GetObjectItem(intention, "name")->valuestring, "weather");
    cJSON_Delete(json);
}

TEST_F(Recognition, DoubleChannelLocalWinsByScore) {
    // The cloud stand-in answers first with a high score, but a local result of at least
    // minScoreHigh is taken as soon as it is there.
    Outcome o = Recognize(
        "capkey=asr.local.freetalk,realtime=yes,minScoreHigh=1,timeoutFirst=20000,"
        "timeoutSecond=30000#capkey=asr.cloud.freetalk,realtime=yes,testtext=cloud,"
        "testscore=99,testendbytes=99999999",
        *sentence_, 3200);
    ASSERT_EQ(o.code, 0);
    EXPECT_NE(o.text.find("weather"), std::string::npos) << o.text;
    // The local channel must still report the same feed codes as a single local session.
    EXPECT_EQ(o.feed_codes, (std::vector<int>{211, 214}));
}

}  // namespace
