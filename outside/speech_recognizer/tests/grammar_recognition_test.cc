// Recognition restricted to a grammar with the real English model: spoken audio made by
// espeak-ng at test time, grammars as a client would send them.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"
#include "outside/speech_recognizer/resample.h"
#include "outside/speech_recognizer/wav_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace speech {
namespace {

// The sentence every test speaks, and the exact text that grammar recognitions containing it must
// return.
constexpr char kSentence[] = "please call me tomorrow morning";

// Synthesises the words with espeak-ng, pads 0.3 s of silence at both ends with sox, then reads
// the file and converts it to the recognition format. Any failing step throws.
std::vector<int16_t> Spoken(const std::string& words) {
    testsupport::TempDir dir;
    const std::string bare = (dir / "bare.wav").string(), padded = (dir / "speech.wav").string();
    int status = -1;
    testsupport::RunAndCapture({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", bare, words}, &status);
    if (status != 0) throw std::runtime_error("espeak-ng failed");
    testsupport::RunAndCapture({"sox", bare, padded, "pad", "0.3", "0.3"}, &status);
    if (status != 0) throw std::runtime_error("sox failed");
    PcmAudio wav;
    std::vector<int16_t> samples;
    std::string error;
    if (!ReadWavFile(padded, &wav, &error) ||
        !ToRecognitionFormat(wav.samples, wav.channels, wav.sample_rate, &samples, &error))
        throw std::runtime_error(error);
    return samples;
}

// Wraps one rule body as the public rule <phrase> after a header and a name. Grammar("open the
// door") thus yields three statements, the fewest CheckJsgfOutline accepts.
std::string Grammar(const std::string& rule) { return "#JSGF V1.0;\ngrammar test;\npublic <phrase> = " + rule + ";\n"; }

class GrammarRecognitionTest : public ::testing::Test {
protected:
    // The model load and the synthesis run once for the whole suite; the recognizer and the audio
    // stay in static pointers that every test shares.
    static void SetUpTestSuite() {
        std::string error;
        const std::filesystem::path folder = std::filesystem::path(kDefaultModelRoot) / "en-us";
        recognizer_ = PocketSphinxRecognizer::Load(
                          {folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"}, &error)
                          .release();
        if (recognizer_ == nullptr) throw std::runtime_error(error);
        sentence_ = new std::vector<int16_t>(Spoken(kSentence));
    }
    static PocketSphinxRecognizer* recognizer_;
    static std::vector<int16_t>* sentence_;
};
PocketSphinxRecognizer* GrammarRecognitionTest::recognizer_ = nullptr;
std::vector<int16_t>* GrammarRecognitionTest::sentence_ = nullptr;

TEST_F(GrammarRecognitionTest, HearsOnlyPhrasesOfTheGrammarAndFreeTalkAfterwards) {
    // One alternative of this grammar is exactly the spoken sentence, so the result must match it
    // word for word.
    const GrammarRecognition heard = recognizer_->RecognizeGrammar(
        *sentence_, Grammar("please call me (tomorrow | today | tonight) (morning | evening) | turn on the light"));
    ASSERT_TRUE(heard.grammar_accepted) << heard.grammar_error;
    EXPECT_EQ(heard.heard.status, Recognition::Status::kText) << heard.heard.error;
    EXPECT_EQ(heard.heard.text, kSentence);

    // A grammar without the sentence: whatever is heard is one of its phrases.
    const GrammarRecognition other =
        recognizer_->RecognizeGrammar(*sentence_, Grammar("turn on the light | open the door | good night"));
    ASSERT_TRUE(other.grammar_accepted) << other.grammar_error;
    // Audio outside the grammar may be forced onto one of its phrases or yield nothing; either is
    // allowed, but an error or other words are not.
    if (other.heard.status == Recognition::Status::kText)
        EXPECT_TRUE(other.heard.text == "turn on the light" || other.heard.text == "open the door" ||
                    other.heard.text == "good night")
            << other.heard.text;
    else
        EXPECT_EQ(other.heard.status, Recognition::Status::kNoSpeech) << other.heard.error;

    // The language model is back: free talk hears words no grammar above holds together.
    const Recognition free_talk = recognizer_->Recognize(*sentence_);
    // Only the phrase is checked, since free talk may hear the other words differently.
    EXPECT_NE(free_talk.text.find("tomorrow morning"), std::string::npos) << free_talk.text;

    // Silence against a good grammar is nothing heard, not an error.
    const GrammarRecognition silent =
        recognizer_->RecognizeGrammar(std::vector<int16_t>(16000, 0), Grammar("open the door"));
    // One second of zeros at 16 kHz: the grammar is accepted first, then IsSilent gives kNoSpeech.
    EXPECT_TRUE(silent.grammar_accepted);
    EXPECT_EQ(silent.heard.status, Recognition::Status::kNoSpeech);
}

TEST_F(GrammarRecognitionTest, AGrammarThatDoesNotParseIsRefusedWithItsCause) {
    // An empty cause matches any error text, so those cases only check that some error is given.
    const struct {
        const char* what;
        std::string grammar;
        const char* cause;  // a piece of the cause
    } cases[] = {
        {"empty", "", "empty"},
        {"not a grammar", "please call me tomorrow", "text after"},
        {"junk between rules", Grammar("open the door") + " junk;", "not a rule"},
        {"no public rule", "#JSGF V1.0;\ngrammar test;\n<phrase> = open the door;\n", ""},
        {"unterminated", "#JSGF V1.0;\ngrammar test;\npublic <phrase> = (open the door;\n", ""},
        {"rule without =", "#JSGF V1.0;\ngrammar test;\npublic <phrase> open the door;\n", ""},
        {"word the model cannot say", Grammar("open the qwzxvbnmk"), "qwzxvbnmk"},
        {"import", "#JSGF V1.0;\ngrammar test;\nimport <other.rule>;\npublic <phrase> = open the door;\n", "import"},
        {"NUL byte", Grammar("open") + '\0' + " the door;", "NUL"},
    };
    // Nothing of a refused grammar reaches standard output (a service's, say).
    testing::internal::CaptureStdout();
    // The expected causes: "empty" comes from zero statements, "text after" from a text without
    // ';', "not a rule" from the trailing junk, "import" from the outline, and the made-up word
    // from the parser's complaint.
    for (const auto& c : cases) {
        // Refused whatever the audio, also before it is looked at.
        for (const std::vector<int16_t>& audio : {*sentence_, std::vector<int16_t>(800, 0)}) {
            const GrammarRecognition refused = recognizer_->RecognizeGrammar(audio, c.grammar);
            EXPECT_FALSE(refused.grammar_accepted) << c.what;
            EXPECT_FALSE(refused.grammar_error.empty()) << c.what;
            EXPECT_NE(refused.grammar_error.find(c.cause), std::string::npos) << c.what << ": " << refused.grammar_error;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The decoder took no harm.
    const GrammarRecognition after = recognizer_->RecognizeGrammar(
        *sentence_, Grammar("please call me tomorrow morning | open the door"));
    // The grammar error is streamed too, so a refusal shows in the failure message.
    EXPECT_EQ(after.heard.text, kSentence) << after.grammar_error << after.heard.error;
}

TEST_F(GrammarRecognitionTest, MoreGrammarsThanKeptAndTwoThreadsAtOnce) {
    // More distinct grammars than the decoder keeps, then the first again: each still right.
    const char* const numbers[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
    // Ten distinct grammars against a capacity of eight make sure evictions happen.
    static_assert(std::size(numbers) > PocketSphinxRecognizer::kGrammarsKept);
    std::vector<std::string> grammars;
    for (const char* number : numbers)
        grammars.push_back(Grammar("please call me tomorrow morning | open door " + std::string(number)));
    // The eleventh grammar repeats the first, which has been evicted by then, so it is parsed
    // again under a new search name.
    grammars.push_back(grammars.front());
    std::vector<std::string> texts(grammars.size());
    // Grammar and free-talk recognitions from two threads share the one decoder.
    std::string free_talk_texts;
    // free_talk_texts is written only by this thread and read after join, so it needs no lock.
    std::thread talker([&] {
        for (int i = 0; i < 3; ++i) free_talk_texts += recognizer_->Recognize(*sentence_).text + "|";
    });
    // These grammar recognitions interleave with the talker's free-talk calls through the
    // recognizer's mutex.
    for (size_t i = 0; i < grammars.size(); ++i) {
        const GrammarRecognition heard = recognizer_->RecognizeGrammar(*sentence_, grammars[i]);
        EXPECT_TRUE(heard.grammar_accepted) << i << ": " << heard.grammar_error;
        texts[i] = heard.heard.text;
    }
    talker.join();
    // Every grammar holds the sentence as an alternative, so each one must decode to it exactly,
    // even with free talk switching searches in between.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], kSentence) << i;
    // Three bars show that all three free-talk calls returned; the loop then checks each piece
    // between the bars.
    EXPECT_EQ(std::count(free_talk_texts.begin(), free_talk_texts.end(), '|'), 3);
    // at moves past each bar, so "a|b|c|" yields the pieces a, b and c.
    for (size_t at = 0, bar; (bar = free_talk_texts.find('|', at)) != std::string::npos; at = bar + 1)
        EXPECT_NE(free_talk_texts.substr(at, bar - at).find("tomorrow morning"), std::string::npos) << free_talk_texts;
}

}  // namespace
}  // namespace speech
