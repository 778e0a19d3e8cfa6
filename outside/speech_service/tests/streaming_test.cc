// Recordings heard while they are made, with the real English model and speech made by
// espeak-ng: the words must be those the service gives when it hears the finished recording,
// and a single sentence must be heard exactly as a whole recording.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"
#include "outside/speech_service/pause_cutter.h"
#include "outside/speech_service/piece_recognition.h"
#include "outside/speech_service/utterance_feeder.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/wait_until.h"

namespace speech {
namespace {

// Counts the pieces heard, so that a test can wait until the feeder has heard some before
// the stop.
class CountingRecognizer : public Recognizer {
public:
    explicit CountingRecognizer(Recognizer* real) : real_(real) {}
    Recognition Recognize(std::span<const int16_t> samples) override {
        Recognition heard = real_->Recognize(samples);
        ++count_;
        return heard;
    }
    std::string Describe() const override { return real_->Describe(); }
    size_t count() const { return count_.load(); }

private:
    Recognizer* real_;
    std::atomic<size_t> count_{0};
};

// Sentences with the moment of room a microphone hears around them, and `pause_ms` between.
sdktest::Pcm Spoken(const std::vector<std::string>& sentences, int pause_ms) {
    std::vector<sdktest::Pcm> parts = {sdktest::Silence(300)};
    for (size_t i = 0; i < sentences.size(); ++i) {
        if (i > 0) parts.push_back(sdktest::Silence(pause_ms));
        parts.push_back(sdktest::Speak(sentences[i]));
    }
    parts.push_back(sdktest::Silence(300));
    return sdktest::Join(parts);
}

// Plays `audio` into a recording buffer from another thread in blocks of `block`, as a
// capture callback would, while a feeder follows it; waits until the feeder has heard
// `pieces_before_stop` pieces, then stops and finishes.
Recognition Streamed(Recognizer* recognizer, const sdktest::Pcm& audio, size_t block, size_t pieces_before_stop) {
    auto counting = std::make_shared<CountingRecognizer>(recognizer);
    RecordingBuffer buffer(audio.size());
    buffer.Reset(16000);
    UtteranceFeeder feeder(&buffer, [counting](std::string*) -> std::shared_ptr<Recognizer> { return counting; });
    std::thread producer([&] {
        for (size_t at = 0; at < audio.size(); at += block)
            buffer.Append(std::span<const int16_t>(audio).subspan(at, std::min(block, audio.size() - at)));
    });
    producer.join();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return counting->count() >= pieces_before_stop; }, std::chrono::minutes(5)));
    feeder.StopFollowing();
    std::string error;
    std::optional<Recognition> heard = feeder.Finish(audio, &error);
    EXPECT_TRUE(heard.has_value()) << error;
    EXPECT_EQ(feeder.PiecesBeforeStop(), pieces_before_stop);
    return heard.value_or(Recognition{});
}

class StreamingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        const std::filesystem::path folder = std::filesystem::path(kDefaultModelRoot) / "en-us";
        recognizer_ = PocketSphinxRecognizer::Load({folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"},
                                                   &error)
                          .release();
        if (recognizer_ == nullptr) throw std::runtime_error(error);
    }
    static void TearDownTestSuite() {
        delete recognizer_;
        recognizer_ = nullptr;
    }
    static PocketSphinxRecognizer* recognizer_;
};
PocketSphinxRecognizer* StreamingTest::recognizer_ = nullptr;

TEST_F(StreamingTest, ASingleSentenceIsHeardWholeAndStreamedAlike) {
    const std::vector<std::string> sentences = {
        "please call me tomorrow morning",
        "the weather will be warm and sunny this afternoon",
        "open the window",
    };
    for (const std::string& sentence : sentences) {
        SCOPED_TRACE(sentence);
        const sdktest::Pcm audio = Spoken({sentence}, 0);
        // No pause inside: one piece, the recording itself, so the service hears it as before.
        ASSERT_EQ(CutAtPauses(audio).size(), 1u);
        const Recognition today = recognizer_->Recognize(audio);
        ASSERT_EQ(today.status, Recognition::Status::kText) << today.error;
        const Recognition whole = RecognizeInPieces(recognizer_, audio);
        EXPECT_EQ(whole.text, today.text);
        for (size_t block : {size_t{160}, size_t{1237}}) {
            const Recognition streamed = Streamed(recognizer_, audio, block, 0);
            EXPECT_EQ(streamed.status, Recognition::Status::kText) << streamed.error;
            EXPECT_EQ(streamed.text, today.text) << "in blocks of " << block;
        }
    }
}

TEST_F(StreamingTest, SentencesWithPausesAreHeardPieceByPieceWhileRecorded) {
    const std::vector<std::string> sentences = {
        "please call me tomorrow morning",
        "we should meet at the station before the train leaves",
        "bring the tickets and the small bag from the kitchen",
        "open the window",
    };
    const sdktest::Pcm audio = Spoken(sentences, 800);
    ASSERT_EQ(CutAtPauses(audio).size(), sentences.size());
    const Recognition whole = RecognizeInPieces(recognizer_, audio);
    ASSERT_EQ(whole.status, Recognition::Status::kText) << whole.error;
    EXPECT_NE(whole.text.find("tomorrow"), std::string::npos) << whole.text;
    // All but the last sentence are heard before the stop.
    const Recognition streamed = Streamed(recognizer_, audio, 160, sentences.size() - 1);
    EXPECT_EQ(streamed.status, Recognition::Status::kText) << streamed.error;
    EXPECT_EQ(streamed.text, whole.text);
}

TEST_F(StreamingTest, HearingAPieceLeavesTheNextRecognitionUnchanged) {
    // Pieces go through the same recognizer as every whole recording; what one heard must
    // not change what the next hears.
    const sdktest::Pcm sentence = Spoken({"please call me tomorrow morning"}, 0);
    const Recognition before = recognizer_->Recognize(sentence);
    Streamed(recognizer_, Spoken({"open the window", "the weather will be warm"}, 800), 1600, 1);
    EXPECT_EQ(recognizer_->Recognize(sentence).text, before.text);
}

}  // namespace
}  // namespace speech
