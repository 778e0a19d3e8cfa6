/*
 * Recognizes a recording piece by piece and folds the pieces' results into one: a failure anywhere
 * wins, otherwise the non-empty texts are joined by single spaces.
 */
#include "outside/speech_service/piece_recognition.h"

#include "outside/speech_service/pause_cutter.h"

namespace speech {

void PieceTexts::Add(const Recognition& piece) {
    ++pieces_;
    switch (piece.status) {
    case Recognition::Status::kFailed:
        // Only the first failure's cause is kept; later pieces still count but change nothing.
        if (!failed_) error_ = piece.error;
        failed_ = true;
        return;
    case Recognition::Status::kNoSpeech:
        return;
    case Recognition::Status::kText:
        // Skipping empty texts keeps the joined text free of doubled spaces.
        if (piece.text.empty()) return;
        if (!text_.empty()) text_ += ' ';
        text_ += piece.text;
        return;
    }
}

Recognition PieceTexts::Result() const {
    Recognition result;
    if (failed_) {
        result.status = Recognition::Status::kFailed;
        result.error = error_;
        return result;
    }
    result.status = text_.empty() ? Recognition::Status::kNoSpeech : Recognition::Status::kText;
    result.text = text_;
    return result;
}

Recognition RecognizeInPieces(Recognizer* recognizer, std::span<const int16_t> recording) {
    PieceTexts texts;
    for (std::span<const int16_t> piece : CutAtPauses(recording)) texts.Add(recognizer->Recognize(piece));
    return texts.Result();
}

}  // namespace speech
