#include "outside/cloud_service/realtime_utterances.h"

#include <algorithm>
#include <cstdlib>

#include "outside/cloud_service/pause_segmenter.h"
#include "outside/cloud_service/res_codes.h"
#include "outside/speech_recognizer/resample.h"

namespace cloud {
namespace {

constexpr size_t kSamplesPerMs = speech::kRecognitionRate / 1000;
// Room left around a segment's voiced frames when it is recognized: the decoder hears the
// first and last sounds better with a little quiet around them. Pauses last at least twice
// this, so neighbours never share it.
constexpr size_t kSegmentMargin = 200 * kSamplesPerMs;

// Real-time audio often starts and ends right at the speech (the engine's voice detector
// sends only what it found voiced): quiet is added around what is recognized, as the decoder
// mishears speech that starts or ends abruptly.
constexpr size_t kQuietAround = 300 * kSamplesPerMs;

speech::Recognition RecognizeWithQuiet(speech::Recognizer* recognizer, std::span<const int16_t> samples) {
    std::vector<int16_t> padded(kQuietAround, 0);
    padded.insert(padded.end(), samples.begin(), samples.end());
    padded.resize(padded.size() + kQuietAround, 0);
    return recognizer->Recognize(padded);
}

size_t Samples(std::chrono::seconds duration) {
    return static_cast<size_t>(duration.count()) * speech::kRecognitionRate;
}

}  // namespace

struct RealtimeUtterances::Utterance {
    struct Piece {
        std::string bytes;
        size_t samples = 0;
    };
    enum class TextState { kWaiting, kRecognizing, kDone };
    struct SegmentText {
        TextState state = TextState::kWaiting;
        std::string text;
    };

    bool continuous = false;
    std::chrono::steady_clock::time_point touched;
    bool finishing = false;  // the last piece is being answered: never expired
    const char* failed = nullptr;
    std::string failure;

    std::map<int, Piece> pieces;  // by number
    int last = 0;                 // the last piece's number, once it came
    size_t samples = 0;           // of every piece held
    // The audio of pieces 1..contiguous in order, and pieces received beyond a gap.
    int contiguous = 0;
    std::vector<int16_t> prefix;
    std::map<int, std::vector<int16_t>> beyond;

    // realtime=yes: partial results.
    bool partial_running = false;
    size_t partial_samples = 0;  // prefix length the partial text was recognized from
    std::optional<std::string> partial_text;

    // realtime=rt: segments, their texts, and what the replies have carried.
    PauseSegmenter segmenter;
    std::vector<SegmentText> texts;  // beside segmenter.segments()
    size_t reported = 0;             // segments carried with their final text
    int last_reported_index = 0;     // the highest reply index that carried segments
    std::map<int, std::vector<ResultSegment>> sent;  // by reply index, for pieces sent again

    std::condition_variable changed;  // pieces arrived, a recognition ended, a failure

    void Fail(const char* code, std::string cause) {
        if (failed == nullptr) {
            failed = code;
            failure = std::move(cause);
        }
        changed.notify_all();
    }

    void Advance() {
        for (auto next = beyond.find(contiguous + 1); next != beyond.end(); next = beyond.find(contiguous + 1)) {
            if (continuous) segmenter.Append(next->second);
            prefix.insert(prefix.end(), next->second.begin(), next->second.end());
            beyond.erase(next);
            ++contiguous;
        }
        texts.resize(segmenter.segments().size());
    }

    ResultSegment Result(size_t index, bool with_text) const {
        const SpokenSegment& segment = segmenter.segments()[index];
        return {static_cast<int>(index), with_text ? texts[index].text : std::string(),
                static_cast<int>(segment.begin / kSamplesPerMs), static_cast<int>(segment.end / kSamplesPerMs)};
    }

    std::vector<int16_t> SegmentAudio(size_t index) const {
        const SpokenSegment& segment = segmenter.segments()[index];
        const size_t begin = segment.begin > kSegmentMargin ? segment.begin - kSegmentMargin : 0;
        const size_t end = std::min(prefix.size(), segment.end + kSegmentMargin);
        return std::vector<int16_t>(prefix.begin() + static_cast<ptrdiff_t>(begin),
                                    prefix.begin() + static_cast<ptrdiff_t>(std::max(begin, end)));
    }
};

RealtimeUtterances::RealtimeUtterances(RealtimeLimits limits)
    : limits_(limits), partial_worker_([this] { RecognizePartials(); }) {}

RealtimeUtterances::~RealtimeUtterances() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    partial_wake_.notify_all();
    partial_worker_.join();
}

size_t RealtimeUtterances::partials_pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return partial_jobs_.size() + (partial_busy_ ? 1 : 0);
}

void RealtimeUtterances::RecognizePartials() {
    Lock lock(mutex_);
    while (true) {
        partial_wake_.wait(lock, [this] { return stopping_ || !partial_jobs_.empty(); });
        if (stopping_) return;
        PartialJob job = std::move(partial_jobs_.front());
        partial_jobs_.pop_front();
        Utterance& u = *job.utterance;
        partial_busy_ = true;
        std::vector<int16_t> audio = u.prefix;
        lock.unlock();
        speech::Recognition heard = RecognizeWithQuiet(job.recognizer, audio);
        lock.lock();
        partial_busy_ = false;
        u.partial_running = false;
        u.partial_samples = audio.size();
        if (heard.status == speech::Recognition::Status::kText) u.partial_text = heard.text;
        if (heard.status == speech::Recognition::Status::kNoSpeech) u.partial_text.reset();
        // A failed partial keeps the last text: the final result is what counts.
    }
}

size_t RealtimeUtterances::open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return utterances_.size();
}

size_t RealtimeUtterances::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

void RealtimeUtterances::Expire(std::chrono::steady_clock::time_point now) {
    std::erase_if(utterances_, [&](const auto& entry) {
        const Utterance& utterance = *entry.second;
        return !utterance.finishing && now - utterance.touched >= limits_.idle_expiry;
    });
}

PieceOutcome RealtimeUtterances::Take(const PieceRequest& piece, const PieceDecoder& decode,
                                      const PieceRecognizers& recognizers,
                                      std::chrono::steady_clock::time_point now) {
    PieceOutcome outcome;
    auto refuse = [&outcome](const char* code, std::string note) {
        outcome.kind = PieceOutcome::Kind::kRefused;
        outcome.res_code = code;
        outcome.note = std::move(note);
        return outcome;
    };
    if (piece.index == 0) return refuse(res_code::kIndexInvalid, "piece number 0");
    const int number = std::abs(piece.index);
    outcome.result_index = number;
    const std::string name = "utterance " + std::string(piece.identify) + " piece " + std::to_string(piece.index);

    // Each piece decodes on its own (a Speex or Opus piece is whole frames), which also
    // tells a bad piece at once instead of at the end.
    std::vector<int16_t> samples;
    std::string error;
    AudioVerdict verdict = piece.audio.empty() ? AudioVerdict::kDecoded : decode(piece.audio, &samples, &error);

    Lock lock(mutex_);
    Expire(now);
    const Key key(piece.account, piece.identify);
    auto found = utterances_.find(key);
    if (found == utterances_.end()) {
        if (utterances_.size() >= limits_.max_open)
            return refuse(res_code::kTooManyUtterances,
                          name + ": " + std::to_string(utterances_.size()) + " utterances open already");
        auto created = std::make_shared<Utterance>();
        created->continuous = piece.continuous;
        found = utterances_.emplace(key, std::move(created)).first;
    }
    std::shared_ptr<Utterance> utterance = found->second;
    utterance->touched = now;
    if (utterance->failed != nullptr) return refuse(utterance->failed, name + ": " + utterance->failure);

    const int highest = utterance->pieces.empty() ? 0 : utterance->pieces.rbegin()->first;
    if (piece.index < 0 ? (utterance->last != 0 && utterance->last != number) || highest > number
                        : utterance->last != 0 && number >= utterance->last) {
        utterance->Fail(res_code::kIndexInvalid, "a piece numbered past the last one");
        return refuse(res_code::kIndexInvalid, name + ": numbered past the last piece");
    }
    if (verdict != AudioVerdict::kDecoded) {
        const char* code =
            verdict == AudioVerdict::kUnknownFormat ? res_code::kAudioFormatInvalid : res_code::kAudioInvalid;
        utterance->Fail(code, error);
        return refuse(code, name + ": " + error);
    }
    // A piece sent again replaces the one held (a retry carries the same audio, so what was
    // already analysed of it stands).
    auto held = utterance->pieces.find(number);
    const size_t total = utterance->samples - (held == utterance->pieces.end() ? 0 : held->second.samples) +
                         samples.size();
    if (total > Samples(limits_.max_audio)) {
        utterance->Fail(res_code::kAudioTooLong, "more than " + std::to_string(limits_.max_audio.count()) +
                                                     " s of audio in one utterance");
        return refuse(res_code::kAudioTooLong, name + ": " + utterance->failure);
    }
    utterance->samples = total;
    utterance->pieces[number] = {std::string(piece.audio), samples.size()};
    if (number > utterance->contiguous) utterance->beyond[number] = std::move(samples);
    if (piece.index < 0) utterance->last = number;
    utterance->Advance();
    utterance->changed.notify_all();

    if (piece.index > 0) {
        outcome = Progress(lock, utterance, number, recognizers);
    } else {
        outcome = Final(lock, utterance, key, number, decode, recognizers.final);
    }
    if (outcome.note.empty()) outcome.note = name;
    else outcome.note = name + ": " + outcome.note;
    return outcome;
}

PieceOutcome RealtimeUtterances::Progress(Lock& lock, const std::shared_ptr<Utterance>& utterance, int number,
                                          const PieceRecognizers& recognizers) {
    PieceOutcome outcome;
    outcome.kind = PieceOutcome::Kind::kInProgress;
    outcome.result_index = number;
    Utterance& u = *utterance;
    if (!u.continuous) {
        // One partial recognition at a time per utterance, on the store's own thread so
        // that no piece waits for it; pieces carry the latest partial text there is. A new
        // one only once the audio has grown by half (and by a second at least) since the
        // last, so that all partials of an utterance together cost about three times its
        // final recognition, however fast the pieces come.
        const size_t due = std::max(u.partial_samples + speech::kRecognitionRate, u.partial_samples * 3 / 2);
        if (recognizers.partial != nullptr && !u.partial_running && u.prefix.size() >= due &&
            u.prefix.size() <= Samples(limits_.max_partial)) {
            u.partial_running = true;
            partial_jobs_.push_back({utterance, recognizers.partial});
            partial_wake_.notify_one();
        }
        outcome.text = u.partial_text;
        return outcome;
    }

    RecognizeSegments(lock, &u, recognizers.final, false);
    if (number > u.last_reported_index) {
        const auto& segments = u.segmenter.segments();
        size_t next = u.reported;
        for (; next < segments.size() && segments[next].finished && u.texts[next].state == Utterance::TextState::kDone;
             ++next)
            outcome.segments.push_back(u.Result(next, true));
        // The segment after them, so that the engine sees the service has moved on.
        if (next < segments.size()) outcome.segments.push_back(u.Result(next, false));
        if (!outcome.segments.empty()) {
            u.reported = next;
            u.last_reported_index = number;
            u.sent[number] = outcome.segments;
        }
    } else if (auto again = u.sent.find(number); again != u.sent.end()) {
        outcome.segments = again->second;
    }
    if (outcome.segments.empty()) {
        outcome.note = "no segments";
    } else {
        const int first = outcome.segments.front().index, last = outcome.segments.back().index;
        outcome.note = "segments " + std::to_string(first) + (first == last ? "" : "-" + std::to_string(last));
        if (static_cast<size_t>(last) >= u.reported) outcome.note += ", the last one open";
    }
    return outcome;
}

void RealtimeUtterances::RecognizeSegments(Lock& lock, Utterance* u, speech::Recognizer* recognizer, bool all) {
    using State = Utterance::TextState;
    while (true) {
        const auto& segments = u->segmenter.segments();
        size_t index = 0;
        while (index < segments.size() && !(segments[index].finished && u->texts[index].state == State::kWaiting))
            ++index;
        if (index == segments.size()) break;
        u->texts[index].state = State::kRecognizing;
        std::vector<int16_t> audio = u->SegmentAudio(index);
        lock.unlock();
        speech::Recognition heard = RecognizeWithQuiet(recognizer, audio);
        lock.lock();
        // A failed segment reads as nothing heard: the rest of the utterance still counts.
        u->texts[index] = {State::kDone, heard.status == speech::Recognition::Status::kText ? heard.text : ""};
        u->changed.notify_all();
    }
    if (!all) return;
    u->changed.wait(lock, [u] {
        return std::none_of(u->texts.begin(), u->texts.end(),
                            [](const Utterance::SegmentText& t) { return t.state == State::kRecognizing; });
    });
}

PieceOutcome RealtimeUtterances::Final(Lock& lock, const std::shared_ptr<Utterance>& utterance,
                                       const Key& key, int number, const PieceDecoder& decode,
                                       speech::Recognizer* recognizer) {
    PieceOutcome outcome;
    outcome.result_index = number;
    Utterance& u = *utterance;
    u.finishing = true;
    ++waiting_;
    const bool complete = u.changed.wait_for(lock, limits_.last_piece_wait,
                                             [&u, number] { return u.contiguous >= number || u.failed != nullptr; });
    --waiting_;
    // Done with this identify either way: the engine starts a new utterance under it next.
    if (auto held = utterances_.find(key); held != utterances_.end() && held->second == utterance)
        utterances_.erase(held);
    outcome.kind = PieceOutcome::Kind::kRefused;
    if (u.failed != nullptr) {
        outcome.res_code = u.failed;
        outcome.note = u.failure;
        return outcome;
    }
    if (!complete) {
        std::string missing;
        for (int i = 1; i < number; ++i)
            if (!u.pieces.contains(i)) missing += (missing.empty() ? "" : ",") + std::to_string(i);
        u.Fail(res_code::kPiecesMissing, "pieces " + missing + " still missing after " +
                                             std::to_string(limits_.last_piece_wait.count()) + " ms");
        outcome.res_code = u.failed;
        outcome.note = u.failure;
        return outcome;
    }

    outcome.kind = PieceOutcome::Kind::kSuccess;
    if (u.continuous) {
        u.segmenter.Finish();
        u.texts.resize(u.segmenter.segments().size());
        RecognizeSegments(lock, &u, recognizer, true);
        for (size_t i = 0; i < u.texts.size(); ++i) outcome.segments.push_back(u.Result(i, true));
        outcome.note = std::to_string(outcome.segments.size()) + " segments";
        return outcome;
    }

    // The whole utterance at once: for Speex and Opus the pieces are one stream, decoded as one.
    std::string joined;
    for (const auto& [index, piece] : u.pieces) joined += piece.bytes;
    lock.unlock();
    std::vector<int16_t> samples;
    std::string error;
    if (!joined.empty() && decode(joined, &samples, &error) != AudioVerdict::kDecoded) {
        lock.lock();
        outcome.kind = PieceOutcome::Kind::kRefused;
        outcome.res_code = res_code::kAudioInvalid;
        outcome.note = "the pieces joined: " + error;
        return outcome;
    }
    speech::Recognition heard = samples.empty() ? speech::Recognition{speech::Recognition::Status::kNoSpeech, "", ""}
                                                : RecognizeWithQuiet(recognizer, samples);
    lock.lock();
    switch (heard.status) {
    case speech::Recognition::Status::kText:
        outcome.text = heard.text;
        outcome.note = std::to_string(heard.text.size()) + " bytes of text";
        break;
    case speech::Recognition::Status::kNoSpeech: outcome.note = "nothing heard"; break;
    case speech::Recognition::Status::kFailed:
        outcome.kind = PieceOutcome::Kind::kRefused;
        outcome.res_code = res_code::kRecognizerFailed;
        outcome.note = heard.error;
        break;
    }
    return outcome;
}

}  // namespace cloud
