/*
 * Checks that a feeder following a recording buffer recognizes the same pieces, in the same order
 * and with the same words, as RecognizeInPieces over the finished recording, with PieceListener
 * standing in for a model. Recordings are tone stretches separated by quiet, appended from a
 * producer thread or all at once. Each test waits on the listener's count or the feeder's
 * accessors before StopFollowing and Finish, so how many pieces are heard before the stop does not
 * depend on thread scheduling.
 */
#include "outside/speech_service/utterance_feeder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "outside/speech_service/tests/piece_listener.h"
#include "tests/support/wait_until.h"

namespace speech {
namespace {

using std::chrono::seconds;

std::vector<int16_t> Sentences(std::initializer_list<size_t> speech_frames) {
    // Tone stretches for sentences, 800 ms of quiet between them.
    std::vector<int16_t> audio;
    for (size_t frames : speech_frames) {
        // Quiet goes only between sentences, so the last sentence has no pause after it and is cut
        // off only at Finish; {100, 100, 60} gives two cuts while following and a third piece at
        // the end.
        if (!audio.empty()) audio.resize(audio.size() + 80 * PauseCutter::kFrameSamples, 0);
        const size_t from = audio.size();
        audio.resize(from + frames * PauseCutter::kFrameSamples);
        for (size_t i = from; i < audio.size(); ++i) audio[i] = static_cast<int16_t>(3000 * std::sin(0.2 * static_cast<double>(i)));
    }
    return audio;
}

RecognizerSource Source(std::shared_ptr<testing::PieceListener> listener) {
    // The lambda holds its own copy of the shared pointer, so the listener lives as long as the
    // source, and it never sets `error`.
    return [listener](std::string*) -> std::shared_ptr<Recognizer> { return listener; };
}

TEST(UtteranceFeeder, HearsPiecesWhileTheProducerRunsWithTheWordsOfTheWholeRecording) {
    // A producer thread stands in for the capture callback.
    struct Case {
        int rate;
        size_t block;
    };
    const std::vector<int16_t> recording = Sentences({100, 100, 60});
    testing::PieceListener reference;
    const Recognition whole = RecognizeInPieces(&reference, recording);
    ASSERT_EQ(reference.Heard().size(), 3u);
    // At 44100 Hz the feeder never follows, since it follows only recognition-rate buffers; all
    // three pieces are then heard inside Finish.
    for (const Case& c : {Case{16000, 160}, Case{16000, 1237}, Case{44100, 441}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz in blocks of " + std::to_string(c.block));
        RecordingBuffer buffer(recording.size());
        buffer.Reset(c.rate);
        auto listener = std::make_shared<testing::PieceListener>();
        UtteranceFeeder feeder(&buffer, Source(listener));
        std::thread producer([&] {
            for (size_t at = 0; at < recording.size(); at += c.block)
                buffer.Append(std::span<const int16_t>(recording).subspan(at, std::min(c.block, recording.size() - at)));
        });
        producer.join();
        if (c.rate == 16000) {
            // The first two sentences are heard before the stop: their pauses ended.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return listener->count() == 2; }, seconds(60)));
            // Also requires that the worker read the whole buffer before the stop, not just enough
            // for two cuts.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return feeder.FedWhileFollowing() == recording.size(); }, seconds(60)));
        }
        feeder.StopFollowing();
        // Another rate is converted at the stop: then all of it is heard at Finish.
        std::string error;
        std::optional<Recognition> heard = feeder.Finish(recording, &error);
        ASSERT_TRUE(heard.has_value()) << error;
        EXPECT_EQ(heard->status, Recognition::Status::kText);
        EXPECT_EQ(heard->text, whole.text);
        EXPECT_EQ(listener->Heard(), reference.Heard());
        EXPECT_EQ(feeder.PiecesBeforeStop(), c.rate == 16000 ? 2u : 0u);
        if (c.rate != 16000) {
            EXPECT_EQ(feeder.FedWhileFollowing(), 0u);
        }
    }
}

TEST(UtteranceFeeder, AStopWithAnotherRecordingIsHeardAfresh) {
    const std::vector<int16_t> followed = Sentences({100, 100});
    const std::vector<int16_t> other = Sentences({120, 50, 70});
    RecordingBuffer buffer(followed.size());
    buffer.Reset(16000);
    buffer.Append(followed);
    auto listener = std::make_shared<testing::PieceListener>();
    UtteranceFeeder feeder(&buffer, Source(listener));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return listener->count() == 1; }, seconds(60)));
    feeder.StopFollowing();
    std::string error;
    // `other` departs from the followed audio where its first tone runs past 100 frames, so Finish
    // discards the piece already heard and cuts `other` from its start.
    std::optional<Recognition> heard = feeder.Finish(other, &error);
    ASSERT_TRUE(heard.has_value()) << error;
    testing::PieceListener reference;
    EXPECT_EQ(heard->text, RecognizeInPieces(&reference, other).text);
}

TEST(UtteranceFeeder, DropsWhatItHeardAndReportsAMissingRecognizer) {
    const std::vector<int16_t> recording = Sentences({100, 100, 100});
    RecordingBuffer buffer(recording.size());
    buffer.Reset(16000);
    buffer.Append(recording);
    auto listener = std::make_shared<testing::PieceListener>();
    {
        UtteranceFeeder dropped(&buffer, Source(listener));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return listener->count() >= 1; }, seconds(60)));
        // Dropping does not wait; the worker ends by itself once its piece is done.
        dropped.Drop();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return dropped.WorkerEnded(); }, seconds(60)));
    }
    // Gone with the feeder: nothing more is heard, and the last piece never was.
    EXPECT_LE(listener->count(), 2u);

    // Without a recognizer the worker only waits for Finish or a drop; Finish then returns nothing
    // and passes on the cause given here.
    UtteranceFeeder failing(&buffer, [](std::string* error) -> std::shared_ptr<Recognizer> {
        *error = "no model for xx";
        return nullptr;
    });
    failing.StopFollowing();
    std::string error;
    EXPECT_FALSE(failing.Finish(recording, &error).has_value());
    EXPECT_EQ(error, "no model for xx");
}

}  // namespace
}  // namespace speech
