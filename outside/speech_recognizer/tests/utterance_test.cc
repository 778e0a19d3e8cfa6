// Utterances fed while spoken, with the real English model: the words must be those of the
// whole recording recognized at once, however the audio is cut into pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"
#include "sdk/tests/speech_audio.h"

namespace speech {
namespace {

// Speech padded with the moment of room a microphone hears before and after the words.
sdktest::Pcm Spoken(const std::string& words) {
    return sdktest::Join({sdktest::Silence(300), sdktest::Speak(words), sdktest::Silence(300)});
}

Recognition Streamed(Recognizer* recognizer, const sdktest::Pcm& audio, size_t piece) {
    std::unique_ptr<Utterance> utterance = recognizer->BeginUtterance();
    for (size_t at = 0; at < audio.size(); at += piece)
        utterance->Feed(std::span<const int16_t>(audio).subspan(at, std::min(piece, audio.size() - at)));
    return utterance->Finish();
}

class UtteranceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        const std::filesystem::path folder = std::filesystem::path(kDefaultModelRoot) / "en-us";
        recognizer_ = PocketSphinxRecognizer::Load(
                          {folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"}, &error)
                          .release();
        if (recognizer_ == nullptr) throw std::runtime_error(error);
        // The very first speech a fresh decoder hears can come out differently from run to
        // run (its speech detection sets itself up on it); every later utterance is stable,
        // which is what a running service meets.
        recognizer_->Recognize(Spoken("good morning"));
    }
    static PocketSphinxRecognizer* recognizer_;
};
PocketSphinxRecognizer* UtteranceTest::recognizer_ = nullptr;

TEST_F(UtteranceTest, StreamedWordsAreThoseOfTheWholeRecording) {
    const std::vector<std::string> sentences = {
        "please call me tomorrow morning",
        "the weather will be warm and sunny this afternoon",
        "open the window",
        "we should meet at the station before the train leaves for the city and bring the tickets",
    };
    // 100 ms pieces as a capture callback delivers them, an odd count, and one sample at a time
    // would take long; 3 samples stands in for the smallest pieces.
    const std::vector<size_t> pieces = {1600, 1237, 160, 3};
    for (const std::string& sentence : sentences) {
        const sdktest::Pcm audio = Spoken(sentence);
        const Recognition whole = recognizer_->Recognize(audio);
        ASSERT_EQ(whole.status, Recognition::Status::kText) << sentence << ": " << whole.error;
        for (size_t piece : pieces) {
            const Recognition streamed = Streamed(recognizer_, audio, piece);
            EXPECT_EQ(streamed.status, Recognition::Status::kText) << sentence << " in " << piece << ": " << streamed.error;
            EXPECT_EQ(streamed.text, whole.text) << sentence << " in pieces of " << piece;
        }
    }
}

TEST_F(UtteranceTest, SilenceIsNothingHeardAndADroppedUtteranceFreesTheDecoder) {
    const Recognition silent = Streamed(recognizer_, sdktest::Silence(2000), 1600);
    EXPECT_EQ(silent.status, Recognition::Status::kNoSpeech) << silent.error;
    EXPECT_TRUE(silent.text.empty());

    const sdktest::Pcm audio = Spoken("please call me tomorrow morning");
    const Recognition before = recognizer_->Recognize(audio);
    {
        std::unique_ptr<Utterance> dropped = recognizer_->BeginUtterance();
        dropped->Feed(Spoken("open the window"));
    }
    // The dropped words leave no trace in what is heard next, whole or streamed.
    EXPECT_EQ(recognizer_->Recognize(audio).text, before.text);
    EXPECT_EQ(Streamed(recognizer_, audio, 1600).text, before.text);

    std::unique_ptr<Utterance> once = recognizer_->BeginUtterance();
    once->Feed(audio);
    EXPECT_EQ(once->Finish().text, before.text);
    EXPECT_EQ(once->Finish().status, Recognition::Status::kFailed);
}

}  // namespace
}  // namespace speech
