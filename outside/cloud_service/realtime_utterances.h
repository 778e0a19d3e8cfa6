#pragma once
// Real-time utterances as the engine sends them: one /recognise request per piece of audio,
// every piece carrying the utterance's `identify` and its number 1, 2, 3 ..., the last
// number negated. Utterances are kept per account: a piece joins only an utterance of the
// account that signed it, so another account's `identify`, guessed or equal by chance, never
// adds to, fails or reads one of this account's. Pieces travel in parallel and a failed one is sent again, so they arrive
// in any order, at once, or twice. Each piece before the last is answered at once
// (InProgress); the last waits for the pieces before it, recognizes the whole utterance and
// answers Success. Utterances nobody finishes expire, and both their number and their audio
// are capped, so that vanished clients cannot fill the memory.
//
// Continuous mode (realtime=rt) cuts the audio into segments at pauses (pause_segmenter.h)
// and recognizes each finished segment once. The engine takes a segment as finished when a
// higher segment shows in a reply with a higher ResultIndex than the segment's own last one,
// and it never goes back for a segment it skipped; so every reply that carries segments has
// a higher index than all that did before it, carries each finished segment once with its
// final text, and names the segment after them (empty text) only once speech in it has begun.
// A reply that would break this order carries no segments: its news waits for the next one.
//
// Thread-safe; recognitions and decoding run outside the lock, partial results on a thread
// of the store's own, so that no piece waits for one.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "outside/cloud_service/audio_decoding.h"
#include "outside/cloud_service/reply_xml.h"
#include "outside/speech_recognizer/recognizer.h"

namespace cloud {

struct RealtimeLimits {
    size_t max_open = 32;                              // utterances held at once
    std::chrono::seconds max_audio{120};               // audio of one utterance
    std::chrono::seconds idle_expiry{60};              // without a piece for this long: dropped
    std::chrono::milliseconds last_piece_wait{10000};  // the last piece's wait for the others
    // Partial results recognize all audio received so far, anew once it has grown by half;
    // beyond this much audio the last partial text is repeated instead.
    std::chrono::seconds max_partial{15};
};

// Bytes of the utterance's audio (one piece, or pieces joined) as 16 kHz samples.
using PieceDecoder =
    std::function<AudioVerdict(std::string_view bytes, std::vector<int16_t>* samples, std::string* error)>;

struct PieceRequest {
    std::string_view account;  // the app key that signed the piece
    std::string_view identify;
    int index = 0;            // 1, 2, 3 ...; -n for the last of n
    bool continuous = false;  // realtime=rt: segments instead of one candidate
    std::string_view audio;   // the body without a dialog context tail
};

// Who recognizes a piece's utterance. Partial results run on a decoder of their own, so that
// they neither wait behind final results nor change what the final decoder has adapted to.
struct PieceRecognizers {
    speech::Recognizer* final = nullptr;    // whole utterances and finished segments
    // All audio received so far, on the store's thread; null: no partial results. Must
    // outlive the store.
    speech::Recognizer* partial = nullptr;
};

struct PieceOutcome {
    enum class Kind { kInProgress, kSuccess, kRefused } kind = Kind::kRefused;
    int result_index = 0;             // the piece's number, positive
    std::optional<std::string> text;  // the candidate (partial while in progress); none: nothing heard
    std::vector<ResultSegment> segments;
    const char* res_code = nullptr;  // kRefused
    std::string note;                // for the log; never the words heard
};

class RealtimeUtterances {
public:
    explicit RealtimeUtterances(RealtimeLimits limits = {});
    RealtimeUtterances(const RealtimeUtterances&) = delete;
    RealtimeUtterances& operator=(const RealtimeUtterances&) = delete;
    ~RealtimeUtterances();

    // `decode` and `recognizers` serve this piece's utterance (its pieces name one format and
    // one capability). `now` times expiry; the last piece's wait runs on the real clock.
    PieceOutcome Take(const PieceRequest& piece, const PieceDecoder& decode, const PieceRecognizers& recognizers,
                      std::chrono::steady_clock::time_point now);

    size_t open() const;              // utterances held
    size_t waiting() const;           // last pieces waiting for earlier ones
    size_t partials_pending() const;  // partial recognitions queued or running

private:
    struct Utterance;
    using Lock = std::unique_lock<std::mutex>;

    void Expire(std::chrono::steady_clock::time_point now);
    PieceOutcome Progress(Lock& lock, const std::shared_ptr<Utterance>& utterance, int number,
                          const PieceRecognizers& recognizers);
    // An utterance's place: the account that signed its pieces, and its identify.
    using Key = std::pair<std::string, std::string>;

    PieceOutcome Final(Lock& lock, const std::shared_ptr<Utterance>& utterance, const Key& key,
                       int number, const PieceDecoder& decode, speech::Recognizer* recognizer);
    // Recognizes the finished segments nobody has taken yet; with `all`, then waits for
    // those other requests are recognizing.
    void RecognizeSegments(Lock& lock, Utterance* utterance, speech::Recognizer* recognizer, bool all);

    // The partial recognitions' thread: takes the jobs in order until the store goes.
    void RecognizePartials();

    struct PartialJob {
        std::shared_ptr<Utterance> utterance;
        speech::Recognizer* recognizer;
    };

    const RealtimeLimits limits_;
    mutable std::mutex mutex_;
    std::map<Key, std::shared_ptr<Utterance>> utterances_;
    size_t waiting_ = 0;
    std::deque<PartialJob> partial_jobs_;
    bool partial_busy_ = false;
    bool stopping_ = false;
    std::condition_variable partial_wake_;
    std::thread partial_worker_;  // last: starts once everything it uses is there
};

}  // namespace cloud
