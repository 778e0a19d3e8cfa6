// Who may ask and what the reply says: the signature check, the XML, and /recognise's
// answer to every kind of request, with a recognizer that hears what it is told to.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "outside/digest/md5_hex.h"
#include "outside/cloud_service/recognise.h"
#include "outside/cloud_service/reply_xml.h"
#include "outside/cloud_service/request_auth.h"
#include "outside/cloud_service/tests/scripted_endpoint_parts.h"

namespace cloud {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using testing_parts::Parse;
using testing_parts::ParsedReply;
using testing_parts::ScriptedRecognizer;

// A fixed moment, whole seconds, so that dates print and parse back to it exactly.
const Clock::time_point kNow = Clock::from_time_t(1765600000);
// Two accounts with their secrets; a request's session key is the MD5 hex of its date followed by
// its account's secret.
const Accounts kAccounts = {{"app-1", "dev-secret-1"}, {"app-2", "dev-secret-2"}};

// Dates up to 300 s either side of kNow are accepted, and 301 s is refused. An unknown or empty
// app key, a key made with another secret, and dates that are malformed, impossible or out of
// range are each refused with their own kind.
TEST(RequestAuth, AcceptsOnlyAKnownAccountsKeyForADateNearNow) {
    using Kind = AuthVerdict::Kind;
    const std::string date = FormatRequestDate(kNow);
    const std::string key = digest::Md5Hex(date + "dev-secret-1");
    // Formats any moment as a request date, so skewed dates can be signed the same way as the
    // current one.
    auto signed_at = [](Clock::time_point when) { return FormatRequestDate(when); };
    const struct {
        std::string app_key, date, session_key;
        Kind expected;
    } cases[] = {
        {"app-1", date, key, Kind::kAccepted},
        {"app-2", date, digest::Md5Hex(date + "dev-secret-2"), Kind::kAccepted},
        {"app-1", signed_at(kNow + 300s), digest::Md5Hex(signed_at(kNow + 300s) + "dev-secret-1"), Kind::kAccepted},
        {"app-1", signed_at(kNow - 300s), digest::Md5Hex(signed_at(kNow - 300s) + "dev-secret-1"), Kind::kAccepted},
        {"", date, key, Kind::kAppKeyInvalid},
        {"app-3", date, key, Kind::kAppKeyInvalid},
        {"app-2", date, key, Kind::kSessionKeyInvalid},  // another account's key
        {"app-1", date, "", Kind::kSessionKeyInvalid},
        {"app-1", date, digest::Md5Hex(date + "dev-secret-1x"), Kind::kSessionKeyInvalid},
        {"app-1", date, "D41D8CD98F00B204E9800998ECF8427E", Kind::kSessionKeyInvalid},
        {"app-1", signed_at(kNow + 301s), digest::Md5Hex(signed_at(kNow + 301s) + "dev-secret-1"), Kind::kRequestDateInvalid},
        {"app-1", signed_at(kNow - 301s), digest::Md5Hex(signed_at(kNow - 301s) + "dev-secret-1"), Kind::kRequestDateInvalid},
        {"app-1", signed_at(kNow - 24h), digest::Md5Hex(signed_at(kNow - 24h) + "dev-secret-1"), Kind::kRequestDateInvalid},
        {"app-1", "", key, Kind::kRequestDateInvalid},
        {"app-1", date + " ", key, Kind::kRequestDateInvalid},
        {"app-1", "2025-02-30 10:00:00", key, Kind::kRequestDateInvalid},
        {"app-1", "4050-06-01 10:00:00", key, Kind::kRequestDateInvalid},  // past the clock's range
        {"app-1", "0001-01-01 00:00:00", key, Kind::kRequestDateInvalid},
        {"app-1", "2025-12-13T05:06:40", key, Kind::kRequestDateInvalid},
    };
    for (const auto& c : cases) {
        AuthVerdict verdict = CheckRequestAuth(kAccounts, c.app_key, c.date, c.session_key, kNow);
        EXPECT_EQ(verdict.kind, c.expected) << c.app_key << " " << c.date << " " << c.session_key;
        // The cause is filled exactly when the request is refused.
        EXPECT_EQ(verdict.cause.empty(), c.expected == Kind::kAccepted) << verdict.cause;
    }
}

// Markup characters, quotes and non-ASCII text survive a round trip through SuccessReply and
// Parse; an empty result list gives a count of zero and no texts.
TEST(ReplyXml, TextIsEscapedAndComesBackAsSent) {
    ParsedReply success = Parse(SuccessReply("tok-1", {{"a <b> & \"c\" 中文", 7}, {"second", 0}}));
    EXPECT_EQ(success.res_code, "Success");
    EXPECT_EQ(success.token, "tok-1");
    EXPECT_EQ(success.count, 2);
    EXPECT_EQ(success.texts, (std::vector<std::string>{"a <b> & \"c\" 中文", "second"}));
    ParsedReply nothing = Parse(SuccessReply("tok-2", {}));
    EXPECT_EQ(nothing.count, 0);
    EXPECT_TRUE(nothing.texts.empty());
    EXPECT_EQ(Parse(ErrorReply("AppKeyInvalid")).res_code, "AppKeyInvalid");
}

// recognizer_ is set only when the registry calls the scripted factory, hence the null checks
// before it is used. "broken" maps to a factory that fails with an error message.
class RecogniseTest : public ::testing::Test {
protected:
    RecogniseTest() {
        registry_.AddModel("scripted", [this](std::string*) {
            auto owned = std::make_unique<ScriptedRecognizer>("hello world");
            recognizer_ = owned.get();
            return owned;
        });
        registry_.Assign("english", "scripted");
        registry_.AddModel("absent", [](std::string* error) -> std::unique_ptr<speech::Recognizer> {
            *error = "model file missing";
            return nullptr;
        });
        registry_.Assign("broken", "absent");
    }

    // Always signs with app-1's secret, so passing another app_key gives a key that does not match
    // that account; skew moves the signed date away from kNow.
    RecogniseReply Ask(const std::string& config, const std::string& body, const std::string& app_key = "app-1",
                       std::chrono::seconds skew = 0s) {
        const std::string date = FormatRequestDate(kNow + skew);
        const std::string key = digest::Md5Hex(date + "dev-secret-1");
        return endpoint_.Answer({app_key, date, key, config, body}, kNow);
    }

    speech::RecognizerRegistry registry_;
    ScriptedRecognizer* recognizer_ = nullptr;
    // Declared after registry_, so the pointer refers to a member that is already built.
    RecogniseEndpoint endpoint_{kAccounts, &registry_};
};

const std::string kFreeTalk = "audioformat=pcm16k16bit,capkey=asr.cloud.freetalk,identify=19900123,index=-1";
// 32000 bytes of 16-bit audio: 16000 samples, one second at 16 kHz.
const std::string kSecondOfPcm(32000, '\x10');

// heard_samples is read as the sample count of the latest recognition: 16000 for a second of
// pcm16k16bit. 8000 bytes of 8-bit 8 kHz audio, one byte per sample, come to about 16000 as well.
TEST_F(RecogniseTest, RecognizesAndAnswersWithAFreshTokenEachTime) {
    ParsedReply first = Parse(Ask(kFreeTalk, kSecondOfPcm).xml);
    EXPECT_EQ(first.res_code, "Success");
    EXPECT_EQ(first.texts, std::vector<std::string>{"hello world"});
    ASSERT_NE(recognizer_, nullptr);
    EXPECT_EQ(recognizer_->heard_samples, 16000u);
    Ask("audioformat=ulaw8k8bit,capkey=asr.cloud.freetalk.poi,domain=poi,index=-1", std::string(8000, '\x10'));
    EXPECT_NEAR(static_cast<double>(recognizer_->heard_samples), 16000, 2);

    // Scripts the next result as no speech. The reply is still Success, with no results, a fresh
    // token and a log note.
    recognizer_->next = {speech::Recognition::Status::kNoSpeech, "", ""};
    RecogniseReply silent = Ask(kFreeTalk, kSecondOfPcm);
    ParsedReply second = Parse(silent.xml);
    EXPECT_EQ(second.res_code, "Success");
    EXPECT_EQ(second.count, 0);
    EXPECT_NE(second.token, first.token);
    EXPECT_NE(silent.log_line.find("nothing heard"), std::string::npos) << silent.log_line;
}

// Real-time utterances belong to the account that signed their pieces: another account's
// piece under the same identify starts an utterance of its own.
TEST_F(RecogniseTest, RealTimePiecesOfTwoAccountsNeverMeet) {
    // Builds and signs one real-time piece of identify 5 for the given account and secret.
    auto piece = [&](const std::string& app_key, const std::string& secret, const std::string& index,
                     const std::string& body) {
        const std::string date = FormatRequestDate(kNow);
        const std::string config = "audioformat=pcm16k16bit,capkey=asr.cloud.freetalk,realtime=yes,identify=5,index=";
        return Parse(endpoint_.Answer({app_key, date, digest::Md5Hex(date + secret), config + index, body}, kNow).xml);
    };
    EXPECT_EQ(piece("app-1", "dev-secret-1", "1", kSecondOfPcm).res_code, "InProgress");
    ASSERT_NE(recognizer_, nullptr);
    // app-2's single last piece of half a second forms and finishes its own utterance, while
    // app-1's stays open.
    ParsedReply other = piece("app-2", "dev-secret-2", "-1", kSecondOfPcm.substr(0, 16000));
    EXPECT_EQ(other.res_code, "Success");
    const size_t other_heard = recognizer_->heard_samples;
    ParsedReply own = piece("app-1", "dev-secret-1", "-2", kSecondOfPcm);
    EXPECT_EQ(own.res_code, "Success");
    // Each utterance is heard with the same padding: the other account's half second against
    // both seconds of the own account's.
    EXPECT_EQ(recognizer_->heard_samples - other_heard, 24000u);
}

TEST_F(RecogniseTest, RealTimePiecesAnswerInProgressThenSuccess) {
    // Text of a direct child of the root, or empty when the element or its text is missing.
    auto element = [](const std::string& xml, const char* name) {
        tinyxml2::XMLDocument document;
        document.Parse(xml.c_str(), xml.size());
        const tinyxml2::XMLElement* found =
            document.RootElement() ? document.RootElement()->FirstChildElement(name) : nullptr;
        return std::string(found && found->GetText() ? found->GetText() : "");
    };
    const std::string piece = "audioformat=pcm16k16bit,capkey=asr.cloud.dialog,realtime=yes,identify=77,index=";
    RecogniseReply first = Ask(piece + "1", kSecondOfPcm);
    EXPECT_EQ(element(first.xml, "ResCode"), "InProgress") << first.xml;
    EXPECT_EQ(element(first.xml, "ResultIndex"), "1");
    EXPECT_EQ(element(first.xml, "ResultToken"), "");
    // The log line starts with the code, then the request's capkey, format, mode and body size.
    EXPECT_TRUE(first.log_line.starts_with("InProgress: asr.cloud.dialog, pcm16k16bit, realtime=yes, 32000 bytes"))
        << first.log_line;
    // The dialog context at the end of the last piece is not heard; the reply hands out the next.
    RecogniseReply last = Ask(piece + "-2,context_len=15", kSecondOfPcm + "turn=1;heard=hi");
    EXPECT_EQ(element(last.xml, "ResCode"), "Success") << last.xml;
    EXPECT_EQ(element(last.xml, "ResultIndex"), "2");
    EXPECT_NE(element(last.xml, "ResultToken"), "");
    // The returned context advances the turn and records the heard text percent-encoded, with the
    // space as %20.
    EXPECT_EQ(element(last.xml, "Context"), "turn=2;heard=hello%20world");
    EXPECT_EQ(Parse(last.xml).texts, std::vector<std::string>{"hello world"});
    ASSERT_NE(recognizer_, nullptr);
    // Two seconds of pieces, 32000 samples, plus 4800 either side.
    EXPECT_EQ(recognizer_->heard_samples, 32000u + 2 * 4800);  // with 300 ms of quiet either side
    EXPECT_EQ(endpoint_.realtime().open(), 0u);
}

TEST_F(RecogniseTest, EveryRefusalHasItsCode) {
    // The cases run from the signature through the task config, capkey and real-time fields to
    // context and audio. A context_len longer than the 32000-byte body has its own code, apart
    // from a context that is present but rejected.
    const struct {
        std::string config, body, app_key;
        std::chrono::seconds skew;
        const char* code;
    } cases[] = {
        {kFreeTalk, kSecondOfPcm, "app-9", 0s, res_code::kAppKeyInvalid},
        {kFreeTalk, kSecondOfPcm, "app-1", 301s, res_code::kRequestDateInvalid},
        {kFreeTalk, kSecondOfPcm, "app-2", 0s, res_code::kSessionKeyInvalid},
        {"", kSecondOfPcm, "app-1", 0s, res_code::kTaskConfigInvalid},
        {"capkey", kSecondOfPcm, "app-1", 0s, res_code::kTaskConfigInvalid},
        {"audioformat=pcm16k16bit", kSecondOfPcm, "app-1", 0s, res_code::kCapKeyInvalid},
        {"capkey=asr.cloud.karaoke", kSecondOfPcm, "app-1", 0s, res_code::kCapKeyInvalid},
        {"capkey=asr.cloud.grammar", kSecondOfPcm, "app-1", 0s, res_code::kGrammarTypeNotSupported},
        {"capkey=asr.cloud.grammar,grammartype=jsgf,realtime=yes,identify=1,index=1", kSecondOfPcm, "app-1", 0s,
         res_code::kNotSupported},
        {kFreeTalk + ",realtime=sometimes", kSecondOfPcm, "app-1", 0s, res_code::kNotSupported},
        {kFreeTalk + ",realtime=yes,index=0", kSecondOfPcm, "app-1", 0s, res_code::kTaskConfigInvalid},
        {kFreeTalk + ",realtime=yes,index=first", kSecondOfPcm, "app-1", 0s, res_code::kTaskConfigInvalid},
        {"capkey=asr.cloud.freetalk,realtime=yes,index=1", kSecondOfPcm, "app-1", 0s, res_code::kTaskConfigInvalid},
        {"capkey=asr.cloud.dialog,realtime=yes,identify=1,index=-1,context_len=32001", kSecondOfPcm, "app-1", 0s,
         res_code::kContextLengthInvalid},
        {"capkey=asr.cloud.dialog,realtime=yes,identify=1,index=-1,context_len=8", kSecondOfPcm, "app-1", 0s,
         res_code::kContextInvalid},
        {kFreeTalk + ",realtime=rt,index=1,audioformat=mp3", kSecondOfPcm, "app-1", 0s, res_code::kAudioFormatInvalid},
        {kFreeTalk + ",realtime=yes,index=1", "abc", "app-1", 0s, res_code::kAudioInvalid},
        {"capkey=asr.cloud.freetalk,index=2", kSecondOfPcm, "app-1", 0s, res_code::kNotSupported},
        {"capkey=asr.cloud.freetalk.uyghur", kSecondOfPcm, "app-1", 0s, res_code::kLanguageNotSupported},
        {"capkey=asr.cloud.freetalk.taiwan", kSecondOfPcm, "app-1", 0s, res_code::kLanguageNotSupported},
        {"capkey=asr.cloud.freetalk.kazak", kSecondOfPcm, "app-1", 0s, res_code::kLanguageNotSupported},
        {"capkey=asr.cloud.freetalk.broken", kSecondOfPcm, "app-1", 0s, res_code::kRecognizerFailed},
        {kFreeTalk + ",audioformat=mp3", kSecondOfPcm, "app-1", 0s, res_code::kAudioFormatInvalid},
        {kFreeTalk + ",audioformat=opus", kSecondOfPcm, "app-1", 0s, res_code::kAudioInvalid},
        {kFreeTalk, "", "app-1", 0s, res_code::kAudioInvalid},
        {kFreeTalk, "abc", "app-1", 0s, res_code::kAudioInvalid},
    };
    for (const auto& c : cases) {
        RecogniseReply reply = Ask(c.config, c.body, c.app_key, c.skew);
        ParsedReply parsed = Parse(reply.xml);
        EXPECT_EQ(parsed.res_code, c.code) << c.config << " " << c.app_key;
        // Every refusal is expected to give -1 here, as against 0 for a success with no results.
        EXPECT_EQ(parsed.count, -1) << reply.xml;
        EXPECT_TRUE(reply.log_line.starts_with(std::string(c.code) + ": ")) << reply.log_line;
    }
    // Refused audio never reached the recognizer (loaded by the audio cases).
    ASSERT_NE(recognizer_, nullptr);
    EXPECT_EQ(recognizer_->heard_samples, 0u);

    // A scripted failure is answered with kRecognizerFailed, and its message reaches the log line.
    recognizer_->next = {speech::Recognition::Status::kFailed, "", "decoder broke"};
    RecogniseReply failed = Ask(kFreeTalk, kSecondOfPcm);
    EXPECT_EQ(Parse(failed.xml).res_code, res_code::kRecognizerFailed);
    EXPECT_NE(failed.log_line.find("decoder broke"), std::string::npos) << failed.log_line;
}

}  // namespace
}  // namespace cloud
