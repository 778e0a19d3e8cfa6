/*
 * Checks how the recognition results of a recording's pieces are combined, and that
 * RecognizeInPieces gives the recognizer exactly the pieces CutAtPauses makes. PieceTexts takes
 * one result per piece through Add and gives the combined result from Result. RecognizeInPieces
 * runs with a PieceListener, whose texts name each piece by its sample count, so the joined text
 * shows which pieces were heard and in what order.
 */
#include "outside/speech_service/piece_recognition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "outside/speech_service/pause_cutter.h"
#include "outside/speech_service/tests/piece_listener.h"

namespace speech {
namespace {

Recognition Heard(Recognition::Status status, std::string text = {}, std::string error = {}) {
    Recognition r;
    r.status = status;
    r.text = std::move(text);
    r.error = std::move(error);
    return r;
}

TEST(PieceTexts, JoinsTheTextsOfThePiecesInOrder) {
    using St = Recognition::Status;
    struct Case {
        std::string name;
        std::vector<Recognition> pieces;
        St status;
        std::string text;
        std::string error;
    };
    // The cases fix the joining rules. Texts are joined with one space and pieces without speech
    // are skipped. No pieces, or no text at all, give kNoSpeech. Any failure fails the whole
    // result with the first failure's error and an empty text.
    const std::vector<Case> cases = {
        {"no pieces", {}, St::kNoSpeech, "", ""},
        {"one sentence", {Heard(St::kText, "call me")}, St::kText, "call me", ""},
        {"three sentences", {Heard(St::kText, "a b"), Heard(St::kText, "c"), Heard(St::kText, "d e")}, St::kText, "a b c d e", ""},
        {"a piece without words", {Heard(St::kText, "a"), Heard(St::kNoSpeech), Heard(St::kText, "b")}, St::kText, "a b", ""},
        {"nothing heard in any", {Heard(St::kNoSpeech), Heard(St::kNoSpeech)}, St::kNoSpeech, "", ""},
        {"a failure wins, the first cause kept",
         {Heard(St::kText, "a"), Heard(St::kFailed, "", "first"), Heard(St::kFailed, "", "second")}, St::kFailed, "", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceTexts texts;
        for (const Recognition& piece : c.pieces) texts.Add(piece);
        const Recognition result = texts.Result();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.error, c.error);
        // pieces() counts every added result, including those that held no speech or failed.
        EXPECT_EQ(texts.pieces(), c.pieces.size());
    }
}

std::vector<int16_t> Tone(size_t frames) {
    std::vector<int16_t> tone(frames * PauseCutter::kFrameSamples);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(3000 * std::sin(0.2 * static_cast<double>(i)));
    return tone;
}

TEST(RecognizeInPieces, HearsEachPieceOnceAndAWholeSentenceAsIs) {
    std::vector<int16_t> recording = Tone(100);
    // 100 frames of tone, then 80 of zeros, then 60 of tone: one pause between two sentences, so
    // two pieces are expected.
    recording.resize(recording.size() + 80 * PauseCutter::kFrameSamples, 0);
    const std::vector<int16_t> second = Tone(60);
    recording.insert(recording.end(), second.begin(), second.end());

    testing::PieceListener listener;
    const Recognition two = RecognizeInPieces(&listener, recording);
    const std::vector<std::span<const int16_t>> pieces = CutAtPauses(recording);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(listener.Heard().size(), 2u);
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(listener.Heard()[i], std::vector<int16_t>(pieces[i].begin(), pieces[i].end()));
    EXPECT_EQ(two.text, "piece" + std::to_string(pieces[0].size()) + " piece" + std::to_string(pieces[1].size()));

    // Without a pause the recording goes to the recognizer exactly as it came.
    testing::PieceListener whole;
    const std::vector<int16_t> sentence = Tone(150);
    EXPECT_EQ(RecognizeInPieces(&whole, sentence).text, "piece" + std::to_string(sentence.size()));
    ASSERT_EQ(whole.Heard().size(), 1u);
    EXPECT_EQ(whole.Heard()[0], sentence);

    testing::PieceListener failing;
    // Only the second piece is refused, so the result fails with that piece's error even though
    // the first piece was heard.
    failing.FailPiecesOf(pieces[1].size());
    const Recognition failed = RecognizeInPieces(&failing, recording);
    EXPECT_EQ(failed.status, Recognition::Status::kFailed);
    EXPECT_EQ(failed.error, "piece of " + std::to_string(pieces[1].size()) + " refused");
}

}  // namespace
}  // namespace speech
