// /recognise in grammar and dialog mode and /ConfirmResult, answered by the endpoints with
// a recognizer that hears what it is told to and keeps what it was given.
#include <gtest/gtest.h>

#include "outside/cloud_service/confirm_result.h"
#include "outside/cloud_service/dialog_context.h"
#include "outside/cloud_service/percent_text.h"
#include "outside/cloud_service/recognise.h"
#include "outside/cloud_service/tests/scripted_endpoint_parts.h"
#include "outside/digest/md5_hex.h"

namespace cloud {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using testing_parts::Parse;
using testing_parts::ScriptedRecognizer;
using Reply = testing_parts::ParsedReply;

// A fixed clock, so that request dates and session keys are the same on every run.
const Clock::time_point kNow = Clock::from_time_t(1765600000);
const Accounts kAccounts = {{"app-1", "dev-secret-1"}, {"app-2", "dev-secret-2"}};

class ModesTest : public ::testing::Test {
protected:
    ModesTest() {
        // The factory records a raw pointer to each recognizer it makes, so the tests can script
        // it and inspect it afterwards. The returned unique_ptr keeps ownership, and recognizer_
        // stays null until the factory has been called.
        registry_.AddModel("scripted", [this](std::string*) {
            auto owned = std::make_unique<ScriptedRecognizer>("open the door");
            recognizer_ = owned.get();
            return owned;
        });
        // Keys with no language are parsed as english, so this mapping serves every capability key
        // below except those naming another language.
        registry_.Assign("english", "scripted");
    }

    struct Signed {
        std::string app_key = "app-1", date, key;
    };
    // The session key is the MD5 hex of the request date followed by the developer key. `skew`
    // moves the date away from kNow; 600s is beyond the 300s kDateTolerance, so such a request is
    // refused.
    static Signed Sign(const std::string& app_key = "app-1", const std::string& developer_key = "dev-secret-1",
                       std::chrono::seconds skew = 0s) {
        const std::string date = FormatRequestDate(kNow + skew);
        return {app_key, date, digest::Md5Hex(date + developer_key)};
    }

    // Always signs as app-1 with its own developer key at kNow, so any refusal comes from the
    // config or the body.
    RecogniseReply Ask(const std::string& config, const std::string& body) {
        const Signed s = Sign();
        return recognise_.Answer({s.app_key, s.date, s.key, config, body}, kNow);
    }
    RecogniseReply Confirm(const std::string& body, const Signed& s = Sign()) {
        return confirm_.Answer({s.app_key, s.date, s.key, body}, kNow);
    }

    speech::RecognizerRegistry registry_;
    ScriptedRecognizer* recognizer_ = nullptr;
    // Members are initialised in declaration order. registry_ must exist before recognise_ takes
    // its address, and recognise_ before confirm_ shares its issued tokens, so the confirmation
    // endpoint accepts exactly the tokens that recognition replies hand out.
    RecogniseEndpoint recognise_{kAccounts, &registry_};
    ConfirmEndpoint confirm_{kAccounts, recognise_.issued_tokens()};
};

// 32000 bytes of 16-bit PCM at 16 kHz is 16000 samples, one second of audio.
const std::string kSecondOfPcm(32000, '\x10');
const std::string kJsgf = "#JSGF V1.0;\ngrammar doors;\npublic <door> = open the door | close the door;\n";

// grammarlen is the byte length of the grammar that follows the audio in the body.
std::string GrammarConfig(const std::string& type, size_t length) {
    return "audioformat=pcm16k16bit,capkey=asr.cloud.grammar,grammartype=" + type +
           ",grammarlen=" + std::to_string(length) + ",identify=1,index=-1,mode=grammar";
}

TEST_F(ModesTest, GrammarModeHearsAgainstTheGrammarAfterTheAudio) {
    Reply jsgf = Parse(Ask(GrammarConfig("jsgf", kJsgf.size()), kSecondOfPcm + kJsgf).xml);
    EXPECT_EQ(jsgf.res_code, "Success");
    EXPECT_EQ(jsgf.texts, std::vector<std::string>{"open the door"});
    EXPECT_EQ(jsgf.context, "");
    ASSERT_NE(recognizer_, nullptr);
    EXPECT_EQ(recognizer_->grammar, kJsgf);
    // 32000 audio bytes give 16000 samples. If the grammar's bytes had been decoded as audio,
    // there would be more.
    EXPECT_EQ(recognizer_->heard_samples, 16000u);  // the grammar was not taken for audio
    EXPECT_EQ(recognizer_->free_talks, 0);

    const std::string list = "Open the door\nclose the door\n";
    RecogniseReply words = Ask(GrammarConfig("wordlist", list.size()), kSecondOfPcm + list);
    EXPECT_EQ(Parse(words.xml).res_code, "Success");
    EXPECT_EQ(recognizer_->grammar,
              "#JSGF V1.0;\ngrammar wordlist;\npublic <phrase> = open the door\n    | close the door;\n");
    // The log gives the size of the raw word list: "Open the door\n" is 14 bytes and "close the
    // door\n" is 15, so 29. It does not give the size of the JSGF built from it.
    EXPECT_NE(words.log_line.find("asr.cloud.grammar, pcm16k16bit, 32000 bytes, wordlist grammar of 29 bytes"),
              std::string::npos)
        << words.log_line;

    // A recognition with no speech is still a success, with zero results.
    recognizer_->next = {speech::Recognition::Status::kNoSpeech, "", ""};
    Reply nothing = Parse(Ask(GrammarConfig("jsgf", kJsgf.size()), kSecondOfPcm + kJsgf).xml);
    EXPECT_EQ(nothing.res_code, "Success");
    EXPECT_EQ(nothing.count, 0);
}

// Each case must be refused with its own code, both in the reply and at the start of the log line.
TEST_F(ModesTest, GrammarAndDialogRefusalsHaveTheirCodes) {
    const std::string context = FormatContext({1, "hello"});
    const struct {
        std::string config, body;
        const char* code;
    } cases[] = {
        {"capkey=asr.cloud.grammar,grammartype=id,grammarid=12", kSecondOfPcm, res_code::kGrammarTypeNotSupported},
        {"capkey=asr.cloud.grammar", kSecondOfPcm, res_code::kGrammarTypeNotSupported},
        {GrammarConfig("vug", 10), kSecondOfPcm, res_code::kGrammarTypeNotSupported},
        {"capkey=asr.cloud.grammar,grammartype=jsgf", kSecondOfPcm + kJsgf, res_code::kGrammarLengthInvalid},
        {GrammarConfig("jsgf", 40000), kJsgf, res_code::kGrammarLengthInvalid},
        {GrammarConfig("wordlist", 8), kSecondOfPcm + "<a> | b\n", res_code::kGrammarInvalid},
        {GrammarConfig("jsgf", kJsgf.size()), kJsgf, res_code::kAudioInvalid},
        {GrammarConfig("jsgf", kJsgf.size()) + ",realtime=yes", kSecondOfPcm + kJsgf, res_code::kNotSupported},
        {"capkey=asr.cloud.grammar.uyghur,grammartype=jsgf,grammarlen=5", kSecondOfPcm, res_code::kLanguageNotSupported},
        {"capkey=asr.cloud.dialog,context_len=abc", kSecondOfPcm, res_code::kContextLengthInvalid},
        {"capkey=asr.cloud.dialog,context_len=40000", kSecondOfPcm, res_code::kContextLengthInvalid},
        {"capkey=asr.cloud.dialog,context_len=18", kSecondOfPcm + "weather;city=Paris", res_code::kContextInvalid},
        {"capkey=asr.cloud.dialog,context_len=" + std::to_string(context.size()), context, res_code::kAudioInvalid},
        {"capkey=asr.cloud.dialog,context_len=1", kSecondOfPcm + "x", res_code::kContextInvalid},
    };
    // Refusal cases include a grammar length of 40000, which is longer than the body. In another,
    // the whole body is grammar, leaving no audio. A real-time request is refused in grammar mode,
    // and the Uyghur grammar is refused because only english has a model here.
    for (const auto& c : cases) {
        RecogniseReply reply = Ask(c.config, c.body);
        EXPECT_EQ(Parse(reply.xml).res_code, c.code) << c.config;
        EXPECT_TRUE(reply.log_line.starts_with(std::string(c.code) + ": ")) << reply.log_line;
    }
    // None of them reached the recognizer (loaded by the language check).
    ASSERT_NE(recognizer_, nullptr);
    // No refusal reached recognition: the recognizer exists but heard no samples.
    EXPECT_EQ(recognizer_->heard_samples, 0u);

    // A grammar the recognizer refuses, with its cause in the log.
    recognizer_->grammar_error = "the word 'qwzx' is missing";
    // The scripted recognizer now rejects the grammar. The reply must carry GrammarInvalid with
    // the recognizer's cause in the log and must issue no token.
    RecogniseReply refused = Ask(GrammarConfig("jsgf", kJsgf.size()), kSecondOfPcm + kJsgf);
    EXPECT_EQ(Parse(refused.xml).res_code, res_code::kGrammarInvalid);
    EXPECT_NE(refused.log_line.find("the word 'qwzx' is missing"), std::string::npos) << refused.log_line;
    EXPECT_TRUE(Parse(refused.xml).token.empty());
}

TEST_F(ModesTest, DialogContextRoundTripsFromTurnToTurn) {
    const std::string config = "audioformat=pcm16k16bit,capkey=asr.cloud.dialog,identify=1,index=-1";
    RecogniseReply first = Ask(config + ",context_len=0", kSecondOfPcm);
    Reply one = Parse(first.xml);
    EXPECT_EQ(one.res_code, "Success");
    EXPECT_EQ(one.texts, std::vector<std::string>{"open the door"});
    // The first turn is 1, and its heard text is percent-encoded into the returned context.
    EXPECT_EQ(one.context, "turn=1;heard=open%20the%20door");
    EXPECT_NE(first.log_line.find("dialog turn 1"), std::string::npos) << first.log_line;

    // The engine sends the context back as the body's tail.
    recognizer_->next = {speech::Recognition::Status::kText, "and the window", ""};
    // The previous reply's context goes back unchanged as the body's tail, with context_len set to
    // its size.
    RecogniseReply second =
        Ask(config + ",context_len=" + std::to_string(one.context.size()), kSecondOfPcm + one.context);
    Reply two = Parse(second.xml);
    EXPECT_EQ(two.texts, std::vector<std::string>{"and the window"});
    EXPECT_EQ(two.context, "turn=2;heard=and%20the%20window");
    // 16000 samples show the context tail was not taken for audio. The log's 13 bytes are the
    // length of "open the door".
    EXPECT_EQ(recognizer_->heard_samples, 16000u);
    EXPECT_NE(second.log_line.find("dialog turn 2 after 13 bytes of words"), std::string::npos) << second.log_line;

    // Nothing heard still moves the dialog on; the next turn knows nothing was said.
    recognizer_->next = {speech::Recognition::Status::kNoSpeech, "", ""};
    Reply three =
        Parse(Ask(config + ",context_len=" + std::to_string(two.context.size()), kSecondOfPcm + two.context).xml);
    // With no speech, the turn still advances, from 2 to 3, and heard is empty.
    EXPECT_EQ(three.count, 0);
    EXPECT_EQ(three.context, "turn=3;heard=");
    // Absent context_len is a new dialog too; free talk has no context.
    EXPECT_EQ(Parse(Ask(config, kSecondOfPcm).xml).context, "turn=1;heard=");
    // Without context_len the dialog restarts at turn 1. A free-talk reply has an empty context.
    EXPECT_EQ(Parse(Ask("capkey=asr.cloud.freetalk", kSecondOfPcm).xml).context, "");
}

TEST_F(ModesTest, ConfirmationTakesOnlyThisRunsTokens) {
    // A free-talk recognition that succeeds issues a token, and that token is what the cases below
    // confirm.
    const std::string token = Parse(Ask("capkey=asr.cloud.freetalk", kSecondOfPcm).xml).token;
    ASSERT_FALSE(token.empty());
    // Shaped like this run's tokens, never issued.
    const std::string unissued = token.substr(0, token.find('-')) + "-999999";
    // Both fields are percent-encoded, as the confirmation body requires.
    const std::string good = "Result_Token=" + PercentEncode(token) + "&confirm_text=" + PercentEncode("hello, world");
    const struct {
        std::string body;
        Signed signature;
        const char* code;
    } cases[] = {
        {good, Sign(), "Success"},
        {good, Sign(), "Success"},  // again: a confirmation may be repeated
        {"Result_Token=" + PercentEncode(token) + "&confirm_text=", Sign(), "Success"},
        {good, Sign("app-9"), res_code::kAppKeyInvalid},
        {good, Sign("app-1", "dev-secret-1", 600s), res_code::kRequestDateInvalid},
        {good, Sign("app-2"), res_code::kSessionKeyInvalid},
        {"Result_Token=" + PercentEncode(unissued) + "&confirm_text=x", Sign(), res_code::kResultTokenInvalid},
        {"Result_Token=&confirm_text=x", Sign(), res_code::kResultTokenInvalid},
        {"Result_Token=" + PercentEncode(token) + "%0A&confirm_text=x", Sign(), res_code::kResultTokenInvalid},
        {"Result_Token=" + PercentEncode(token), Sign(), res_code::kConfirmBodyInvalid},
        {"Result_Token=" + token + "&confirm_text=%zz", Sign(), res_code::kConfirmBodyInvalid},
        {"", Sign(), res_code::kConfirmBodyInvalid},
    };
    // The signature checks come before the token check. Sign("app-2") signs with app-1's developer
    // key and so fails as a session key. The 600s skew fails the date check, and app-9 is unknown.
    // A token with "%0A" appended, an empty token and a never-issued token all fail as tokens.
    for (const auto& c : cases) {
        RecogniseReply reply = Confirm(c.body, c.signature);
        Reply parsed = Parse(reply.xml);
        EXPECT_EQ(parsed.res_code, c.code) << c.body;
        // Parse gives a count of -1 for every confirmation reply, whether it succeeds or is
        // refused.
        EXPECT_EQ(parsed.count, -1) << reply.xml;
        EXPECT_TRUE(reply.log_line.starts_with(std::string(c.code) + ": ")) << reply.log_line;
    }
    // The log has the decoded text's length, never the text.
    RecogniseReply confirmed = Confirm(good);
    // "hello, world" decodes to 12 bytes. The log records that length and the token, never the
    // text itself.
    EXPECT_NE(confirmed.log_line.find("confirmed token " + token + ", 12 bytes of text"), std::string::npos)
        << confirmed.log_line;
    EXPECT_EQ(confirmed.log_line.find("hello"), std::string::npos) << confirmed.log_line;
    // A stranger's token reaches the log only as printable text.
    RecogniseReply strange = Confirm("Result_Token=a%0Ab%1B&confirm_text=x");
    // The token decodes to a, LF, b, ESC, and each non-printable byte appears in the log as "?".
    EXPECT_NE(strange.log_line.find("\"a?b?\""), std::string::npos) << strange.log_line;
    // Refused recognitions issue no token to confirm.
    const std::string refused = Parse(Ask("capkey=asr.cloud.freetalk,audioformat=mp3", kSecondOfPcm).xml).token;
    EXPECT_EQ(refused, "");
}

}  // namespace
}  // namespace cloud
