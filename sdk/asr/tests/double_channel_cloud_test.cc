// Double-channel sessions with real engines on both channels: the local free-talk engine over
// PocketSphinx and the cloud engine against the project's cloud service on loopback, fed a
// sentence spoken by espeak-ng. Which channel's result the caller gets follows the score
// and time rules; each case says which channel must win and checks the core's decision line
// in the SDK log. Nothing here depends on how fast either channel is: where a time rule is
// shown, the other channel either can never qualify or has already answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "sdk/asr/tests/cloud_relay.h"
#include "sdk/tests/cloud_service_child.h"
#include "sdk/asr/tests/refusing_port.h"
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sdktest::Pcm;

constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";
constexpr const char* kAccount = "app-5:dev-5";
// Scores the relay gives the service's candidates: far above what the local engine reports
// (0..100), so a result's score tells which channel it came from.
constexpr unsigned kCloudScore = 900;

fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

enum class Winner { kLocal, kCloud, kNone };

const char* Name(Winner w) {
    switch (w) {
        case Winner::kLocal: return "local";
        case Winner::kCloud: return "cloud";
        case Winner::kNone: return "none";
    }
    return "?";
}

struct Fetched {
    int start_code = -1;
    int fetch_code = -1;
    std::vector<int> feed_codes;  // distinct codes of the feeding calls, in order
    std::string text;
    uint32_t score = 0;
    std::string decision;  // the core's decision line for the fetch ("" when none)

    Winner winner() const {
        if (text.empty()) return Winner::kNone;
        return score == kCloudScore ? Winner::kCloud : Winner::kLocal;
    }
};

// kwo_sys and kwo_asr set up for one cloud address, with the SDK log in a folder of its own;
// released with the object.
class Sdk {
public:
    Sdk(const std::string& cloud_url, const std::string& developer_key = "dev-5") {
        const std::string folder = dir_.path().string() + "/";
        const std::string sys = "appKey=app-5,developerKey=" + developer_key +
                                ",cloudUrl=" + cloud_url + ",authpath=" + folder +
                                ",logfilepath=" + folder + ",loglevel=3,logfilesize=100000000";
        sys_code_ = kwo_init(sys.c_str());
        if (sys_code_ == 0) asr_code_ = kwo_asr_init((std::string("datapath=") + kModel).c_str());
    }
    ~Sdk() {
        if (asr_code_ == 0) {
            EXPECT_EQ(kwo_asr_release(), 0) << "a channel session stayed open";
        }
        if (sys_code_ == 0) kwo_release();
    }
    bool ready() const { return sys_code_ == 0 && asr_code_ == 0; }
    std::string Log() const { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

private:
    testsupport::TempDir dir_;
    int sys_code_ = -1;
    int asr_code_ = -1;
};

// The line in which the double-channel fetch says whose result it took, or that it took none.
std::string DecisionIn(const std::string& log) {
    static const std::regex line(
        R"(resScore:\d+, usedTime:-?\d+ (Local|Cloud|TimeOut)|Out Time, Reject Recog)");
    std::string last;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        last = (*it)[1].matched ? (*it)[1].str() : "Out Time";
    }
    return last;
}

class DoubleChannelCloud : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sentence_ = new Pcm(sdktest::Join({sdktest::Silence(400),
                                           sdktest::Speak("what is the weather like today"),
                                           sdktest::Silence(1500)}));
        service_ = new sdktest::CloudServiceChild(Folder().parent_path(), kAccount);
    }
    static void TearDownTestSuite() {
        delete service_;
        delete sentence_;
        service_ = nullptr;
        sentence_ = nullptr;
    }
    void SetUp() override { ASSERT_GT(service_->port(), 0) << service_->Log(); }

    // Starts a double-channel session whose local part adds `local`, feeds the sentence in
    // 100 ms pieces until the local channel (whose code the core returns) hears the end of
    // speech, and fetches. `feed_config` goes with every piece ("local part#cloud part").
    static Fetched Recognize(Sdk& sdk, const std::string& local,
                             const char* feed_config = nullptr) {
        Fetched out;
        // The cloud channel sends all the audio it is fed (no voice detector of its own) and
        // has the longest transfer limit: a busy machine must not turn a slow answer into a
        // failure.
        const std::string config =
            "capkey=asr.local.freetalk,realtime=yes," + local +
            "#capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,netTimeout=30";
        int id = -1;
        out.start_code = kwo_asr_session_start(config.c_str(), &id);
        if (out.start_code != 0) return out;
        AsrRecogResult result{nullptr, 0};
        const char* bytes = sdktest::Bytes(*sentence_);
        const uint32_t total = sdktest::ByteCount(*sentence_);
        for (uint32_t at = 0; at < total; at += 3200) {
            int rc = kwo_asr_recog(id, bytes + at, std::min<uint32_t>(3200, total - at),
                                   feed_config, nullptr, &result);
            if (out.feed_codes.empty() || out.feed_codes.back() != rc) out.feed_codes.push_back(rc);
            if (rc == KWO_PROGRESS_END_OF_SPEECH) break;
        }
        out.fetch_code = kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result);
        if (result.count > 0) {
            out.text = result.items[0].text;
            out.score = result.items[0].score;
        }
        kwo_asr_free_recog_result(&result);
        EXPECT_EQ(kwo_asr_session_stop(id), 0);
        out.decision = DecisionIn(sdk.Log());
        return out;
    }

    static std::string ServiceUrl() { return service_->Url(); }
    static int ServicePort() { return service_->port(); }

    static Pcm* sentence_;
    static sdktest::CloudServiceChild* service_;
};
Pcm* DoubleChannelCloud::sentence_ = nullptr;
sdktest::CloudServiceChild* DoubleChannelCloud::service_ = nullptr;

// The rules' limits in a session's local part. Limits that must not decide a case are far
// beyond anything a busy machine takes (the suite's own time limit ends a hung run).
std::string Rules(int high, int low, int first_ms, int second_ms) {
    return "minScoreHigh=" + std::to_string(high) + ",minScoreLow=" + std::to_string(low) +
           ",timeoutFirst=" + std::to_string(first_ms) +
           ",timeoutSecond=" + std::to_string(second_ms);
}
constexpr int kNever = 120000;  // ms: a time rule that never fires within a case

void ExpectOutcome(const Fetched& f, Winner winner, const std::string& decision,
                   const std::string& log) {
    EXPECT_EQ(f.start_code, 0);
    EXPECT_EQ(f.fetch_code, 0);
    EXPECT_EQ(Name(f.winner()), std::string(Name(winner))) << f.text << " / " << f.score;
    EXPECT_EQ(f.decision, decision) << log;
    // Both engines hear espeak-ng's sentence well enough to catch this word.
    if (winner != Winner::kNone) {
        EXPECT_NE(f.text.find("weather"), std::string::npos) << f.text;
    }
}

// Both channels answer with the words; the scores decide.
TEST_F(DoubleChannelCloud, BothAnswerTheScoresDecide) {
    struct Case {
        const char* what;
        int high, low;
        unsigned cloud_score;  // 0: the service's own score
        Winner winner;
        const char* decision;
    };
    const Case cases[] = {
        // A local result at minScoreHigh is taken the moment it is there; the cloud result,
        // even with a score, is only looked at once the local one is in or timeoutFirst passed.
        {"local at the high mark", 1, 1, kCloudScore, Winner::kLocal, "Local"},
        // Below the high mark the local result makes way for a cloud result with a score.
        {"local below the high mark, cloud scored", 101, 1, kCloudScore, Winner::kCloud, "Cloud"},
        // The service scores 0: such a cloud result never wins, and once both channels are
        // in, the local result at minScoreLow is taken.
        {"cloud without a score", 101, 1, 0, Winner::kLocal, "TimeOut"},
        // Neither qualifies: an empty result, code 0.
        {"local below the low mark, cloud without a score", 101, 101, 0, Winner::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdktest::CloudRelay relay(ServicePort(), {.score = c.cloud_score});
        Sdk sdk(relay.Url());
        ASSERT_TRUE(sdk.ready());
        Fetched f = Recognize(sdk, Rules(c.high, c.low, kNever, kNever));
        ExpectOutcome(f, c.winner, c.decision, sdk.Log());
        EXPECT_EQ(f.feed_codes, (std::vector<int>{211, 214}));
        EXPECT_GT(relay.Forwarded(), 0);
    }
}

// The cloud channel fails: the local result is taken by the rules that do not need it.
TEST_F(DoubleChannelCloud, CloudFailsTheLocalResultIsTaken) {
    sdktest::RefusingPort nobody;
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(nobody.port());
    struct Case {
        const char* what;
        std::string url;
        const char* developer_key;
        int high;
        const char* decision;
        const char* cloud_failure;  // what the cloud engine logged of its failure
    };
    const Case cases[] = {
        {"nothing listens at the address", nowhere, "dev-5", 1, "Local", "http connect failed."},
        {"nothing listens, local below the high mark", nowhere, "dev-5", 101, "TimeOut",
         "http connect failed."},
        {"the service refuses the signature", ServiceUrl(), "wrong", 1, "Local",
         "11:the service refused the request"},
        {"the service refuses, local below the high mark", ServiceUrl(), "wrong", 101, "TimeOut",
         "11:the service refused the request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sdk sdk(c.url, c.developer_key);
        ASSERT_TRUE(sdk.ready());
        Fetched f = Recognize(sdk, Rules(c.high, 1, kNever, kNever));
        ExpectOutcome(f, Winner::kLocal, c.decision, sdk.Log());
        EXPECT_NE(sdk.Log().find(c.cloud_failure), std::string::npos) << sdk.Log();
    }
}

// The cloud service answers late, or not before the caller gives up.
TEST_F(DoubleChannelCloud, LateCloud) {
    struct Case {
        const char* what;
        sdktest::RelayBehaviour relay;
        std::string rules;
        Winner winner;
        const char* decision;
    };
    const Case cases[] = {
        // A local result at the high mark does not wait for the cloud.
        {"held, local at the high mark", {.hold = true}, Rules(1, 1, kNever, kNever),
         Winner::kLocal, "Local"},
        // After timeoutFirst a late cloud result with a score is still taken: the local one
        // stays below the high mark.
        {"delayed past timeoutFirst, scored", {.delay_ms = 1500, .score = kCloudScore},
         Rules(101, 1, 200, kNever), Winner::kCloud, "Cloud"},
        // The cloud channel waits 12 s for its final reply, then reports a time-out; with
        // both channels in, the local result at minScoreLow is taken.
        {"held past the cloud channel's own limit", {.hold = true}, Rules(101, 1, 200, kNever),
         Winner::kLocal, "TimeOut"},
        // timeoutSecond passes before either channel is in (no decoder finishes a sentence
        // in 1 ms): nothing is taken and the local task is cancelled. The marks are out of
        // reach so that even a local result that came in time would not be taken.
        {"held, timeoutSecond before any result", {.hold = true}, Rules(101, 101, 1, 1),
         Winner::kNone, "Out Time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdktest::CloudRelay relay(ServicePort(), c.relay);
        Sdk sdk(relay.Url());
        ASSERT_TRUE(sdk.ready());
        Fetched f = Recognize(sdk, c.rules);
        ExpectOutcome(f, c.winner, c.decision, sdk.Log());
    }
}

// The local channel fails: the call's local part is refused (3), so the local engine gets
// no audio and its fetch fails; the cloud channel has the whole sentence.
TEST_F(DoubleChannelCloud, LocalFailsTheCloudResultIsTaken) {
    struct Case {
        const char* what;
        unsigned cloud_score;
        Winner winner;
        const char* decision;
    };
    const Case cases[] = {
        {"cloud scored", kCloudScore, Winner::kCloud, "Cloud"},
        // The cloud result without a score does not qualify even alone.
        {"cloud without a score", 0, Winner::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdktest::CloudRelay relay(ServicePort(), {.score = c.cloud_score});
        Sdk sdk(relay.Url());
        ASSERT_TRUE(sdk.ready());
        Fetched f = Recognize(sdk, Rules(60, 1, kNever, kNever), "vadThreshold=101#");
        ExpectOutcome(f, c.winner, c.decision, sdk.Log());
        // The core returns the local channel's code for each piece.
        EXPECT_EQ(f.feed_codes, (std::vector<int>{KWO_ERR_CONFIG_INVALID}));
        EXPECT_NE(sdk.Log().find("Local Recog Failed:3"), std::string::npos);
        EXPECT_GT(relay.Forwarded(), 0);
    }
}

// A channel that cannot start fails the session start, and nothing stays open: the SDK
// releases (it refuses while a session is open).
TEST_F(DoubleChannelCloud, StartFailuresLeaveNothingOpen) {
    struct Case {
        const char* what;
        std::string config;
        int code;
    };
    const Case cases[] = {
        {"cloud part not in real time",
         "capkey=asr.local.freetalk,realtime=yes#capkey=asr.cloud.freetalk,realtime=no", 22},
        {"two local parts",
         "capkey=asr.local.freetalk,realtime=yes#capkey=asr.local.freetalk,realtime=yes", 3},
        {"local engine refuses 8 kHz",
         "capkey=asr.local.freetalk,realtime=yes,audioformat=pcm8k16bit"
         "#capkey=asr.cloud.freetalk,realtime=yes",
         KWO_ERR_AUDIO_FORMAT},
        // The cloud engine serves grammars one-shot only; the local channel, already
        // started, is stopped again.
        {"cloud engine refuses real-time grammars",
         "capkey=asr.local.freetalk,realtime=yes#capkey=asr.cloud.grammar,realtime=yes", 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sdk sdk(ServiceUrl());
        ASSERT_TRUE(sdk.ready());
        int id = -1;
        EXPECT_EQ(kwo_asr_session_start(c.config.c_str(), &id), c.code);
    }
}

}  // namespace
