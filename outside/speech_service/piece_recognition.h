#pragma once
// The words of a recording heard piece by piece, the pieces cut at the pauses between
// sentences (pause_cutter.h): each piece is one whole recognition, and the reply is their
// texts in order. The service hears every recording this way, whether its pieces were
// decoded while the key was held or all after the stop, so both give the same words; a
// recording without such a pause is one piece, recognized exactly as a whole recording.
#include <cstdint>
#include <span>
#include <string>

#include "outside/speech_recognizer/recognizer.h"

namespace speech {

// Joins the recognitions of the pieces of one recording, in order.
class PieceTexts {
public:
    void Add(const Recognition& piece);
    // kFailed with the first failure's cause when a piece failed; kText with the pieces'
    // texts joined by spaces when any was heard; kNoSpeech otherwise.
    Recognition Result() const;
    size_t pieces() const { return pieces_; }

private:
    size_t pieces_ = 0;
    std::string text_;
    std::string error_;
    bool failed_ = false;
};

// Cuts `recording` (16 kHz mono) at its pauses and recognizes the pieces one after the other.
Recognition RecognizeInPieces(Recognizer* recognizer, std::span<const int16_t> recording);

}  // namespace speech
