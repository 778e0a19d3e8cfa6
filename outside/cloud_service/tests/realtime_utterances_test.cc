// Real-time utterances with a recognizer that names what it hears: pieces in any order,
// again, missing, the last one first; expiry and caps; partial results; continuous-mode
// segments, read back by the engine's own reply reader.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "outside/cloud_service/pause_segmenter.h"
#include "outside/cloud_service/realtime_utterances.h"
#include "outside/cloud_service/res_codes.h"
#include "sdk/cloud_recog/response/asr_response.h"
#include "sdk/common/recog_result_copy.h"
#include "tests/support/wait_until.h"

namespace cloud {
namespace {

using namespace std::chrono_literals;
using Kind = PieceOutcome::Kind;
using Clock = std::chrono::steady_clock;

// A fixed moment 1000 hours past the clock's zero, handed to the store as `now` so that expiry
// follows the tests rather than the real clock; the refusal steps add offsets of up to 62 s to it.
const Clock::time_point kStart = Clock::time_point() + 1000h;

// Hears one word per run of equal, non-zero samples: "w1000" for a run of 1000s. Can hold
// its recognitions at a gate, to tell how many run at once.
class NamingRecognizer : public speech::Recognizer {
public:
    // Counts the call, then stops at the gate while Hold is in force. running_ counts only the
    // calls stopped there and drops as soon as the gate opens, before any words are named. The
    // words depend on the samples alone, so the same audio always gives the same text.
    speech::Recognition Recognize(std::span<const int16_t> samples) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++running_;
            ++calls_;
            changed_.notify_all();
            // Returns at once when the gate is open; otherwise waits until SetOpen(true) wakes it.
            changed_.wait(lock, [this] { return open_; });
            --running_;
        }
        std::string text;
        int16_t previous = 0;
        for (int16_t s : samples) {
            // A word starts wherever a non-zero sample differs from the one before. A zero resets
            // `previous`, so 1000,1000,2000 gives "w1000 w2000" while 1000,0,1000 gives "w1000
            // w1000".
            if (s != 0 && s != previous) text += (text.empty() ? "w" : " w") + std::to_string(s);
            previous = s;
        }
        // Empty or all-zero audio reports no speech with empty text rather than an empty success.
        if (text.empty()) return {speech::Recognition::Status::kNoSpeech, "", ""};
        return {speech::Recognition::Status::kText, text, ""};
    }
    std::string Describe() const override { return "naming"; }

    // Hold closes the gate for later calls; Release opens it and wakes every call waiting there.
    void Hold() { SetOpen(false); }
    void Release() { SetOpen(true); }
    int running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }
    int calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    void SetOpen(bool open) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int running_ = 0, calls_ = 0;
};

// 16-bit little-endian PCM of `count` samples of `value`.
std::string Steady(int16_t value, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        // Low byte first: 1000 is 0x03E8, so each sample adds 0xE8 then 0x03. With the pcm16k16bit
        // decoder below, 800 samples are 50 ms and 16000 are one second.
        bytes += static_cast<char>(value & 0xff);
        bytes += static_cast<char>((value >> 8) & 0xff);
    }
    return bytes;
}

// Each piece reaches the store with a pcm16k16bit decoder and the naming recognizer, so a reply's
// text shows which pieces were recognized and in what order.
class RealtimeUtterancesTest : public ::testing::Test {
protected:
    PieceOutcome Send(RealtimeUtterances& store, std::string_view identify, int index, const std::string& audio,
                      bool continuous = false, Clock::time_point now = kStart) {
        return SendAs(store, "app", identify, index, audio, continuous, now);
    }
    PieceOutcome SendAs(RealtimeUtterances& store, std::string_view account, std::string_view identify, int index,
                        const std::string& audio, bool continuous = false, Clock::time_point now = kStart) {
        // The one naming recognizer fills both places of the pair, so calls() counts partial and
        // final recognitions alike.
        return store.Take({account, identify, index, continuous, audio}, decode_, {&recognizer_, &recognizer_}, now);
    }

    kwo::CodecInstance codecs_;
    // Declared after codecs_, which it reaches through this; every piece is decoded as pcm16k16bit
    // whatever the test sends.
    PieceDecoder decode_ = [this](std::string_view bytes, std::vector<int16_t>* samples, std::string* error) {
        return DecodeAudio("pcm16k16bit", bytes, &codecs_, samples, error);
    };
    NamingRecognizer recognizer_;
};

// A negative index marks the last piece, and result_index echoes its absolute value. With
// max_partial at zero no piece starts a partial here, so the utterance is recognized once, when
// the last piece closes it.
TEST_F(RealtimeUtterancesTest, PiecesInAnyOrderMakeOneUtterance) {
    // Arrival orders of four pieces; the last one always comes last here.
    const std::vector<std::vector<int>> orders = {{1, 2, 3, -4}, {3, 1, 2, -4}, {2, 3, 1, -4}, {3, 2, 1, -4}};
    for (const auto& order : orders) {
        // A fresh store for each order, so no utterance carries over.
        RealtimeUtterances store(RealtimeLimits{.max_partial = 0s});
        const int calls_before = recognizer_.calls();
        for (int index : order) {
            const int number = std::abs(index);
            // Piece n is 100 ms of the value 1000·n, so the final text lists the pieces in index
            // order whatever order they arrived in: {3, 1, 2, -4} still gives w1000 w2000 w3000
            // w4000.
            PieceOutcome outcome = Send(store, "utt", index, Steady(static_cast<int16_t>(1000 * number), 1600));
            EXPECT_EQ(outcome.result_index, number);
            if (index > 0) {
                EXPECT_EQ(outcome.kind, Kind::kInProgress) << outcome.note;
                EXPECT_FALSE(outcome.text.has_value());
            } else {
                EXPECT_EQ(outcome.kind, Kind::kSuccess) << outcome.note;
                EXPECT_EQ(outcome.text.value_or("-"), "w1000 w2000 w3000 w4000");
            }
        }
        // A completed utterance no longer counts as open.
        EXPECT_EQ(store.open(), 0u);
        EXPECT_EQ(recognizer_.calls() - calls_before, 1) << "one recognition of the whole utterance";
    }
}

// Two accounts that name their utterances alike: each piece joins its own account's utterance,
// and neither hears, replaces or fails the other's audio.
TEST_F(RealtimeUtterancesTest, AccountsKeepTheirUtterancesApart) {
    // Utterances are keyed by account as well as identify: alice and bob both send "utt", yet the
    // store holds two.
    RealtimeUtterances store(RealtimeLimits{.max_partial = 0s});
    EXPECT_EQ(SendAs(store, "alice", "utt", 1, Steady(1000, 800)).kind, Kind::kInProgress);
    EXPECT_EQ(SendAs(store, "bob", "utt", 1, Steady(5000, 800)).kind, Kind::kInProgress);
    EXPECT_EQ(store.open(), 2u);
    // A piece numbered past bob's last fails bob's utterance only.
    EXPECT_EQ(SendAs(store, "bob", "utt", -2, Steady(6000, 800)).text.value_or("-"), "w5000 w6000");
    // After bob's utterance succeeded, the same identify starts a new one.
    EXPECT_EQ(SendAs(store, "bob", "utt", 7, Steady(7000, 800)).kind, Kind::kInProgress);  // bob's next utterance
    // A last piece numbered 3 cannot close an utterance that already holds piece 7, so it is
    // refused.
    EXPECT_EQ(SendAs(store, "bob", "utt", -3, Steady(7000, 800)).res_code, res_code::kIndexInvalid);
    // Alice's piece 1 survived both bob's success and bob's refusal.
    PieceOutcome alice = SendAs(store, "alice", "utt", -2, Steady(2000, 800));
    EXPECT_EQ(alice.kind, Kind::kSuccess) << alice.note;
    EXPECT_EQ(alice.text.value_or("-"), "w1000 w2000");
}

TEST_F(RealtimeUtterancesTest, LastPieceFirstWaitsForTheOthers) {
    RealtimeUtterances store(RealtimeLimits{.max_partial = 0s});
    // The last piece arrives first and its Take blocks until pieces 1 and 2 come, so it runs on
    // its own thread.
    auto last = std::async(std::launch::async, [&] { return Send(store, "utt", -3, Steady(3000, 800)); });
    // waiting() turns 1 once the store is holding the last piece back.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return store.waiting() == 1; }, 60s));
    EXPECT_EQ(Send(store, "utt", 2, Steady(2000, 800)).kind, Kind::kInProgress);
    // Piece 2 alone does not release it, because piece 1 is still missing.
    EXPECT_EQ(store.waiting(), 1u);
    EXPECT_EQ(Send(store, "utt", 1, Steady(1000, 800)).kind, Kind::kInProgress);
    // Piece 1 completes the set; the blocked call returns the success, with the text in index
    // order.
    PieceOutcome outcome = last.get();
    EXPECT_EQ(outcome.kind, Kind::kSuccess) << outcome.note;
    EXPECT_EQ(outcome.result_index, 3);
    EXPECT_EQ(outcome.text.value_or("-"), "w1000 w2000 w3000");
    EXPECT_EQ(store.waiting(), 0u);
}

// A second piece 1 replaces the first, so only 1500 reaches the final text; the resend is answered
// InProgress with its own index, as a first sending would be.
TEST_F(RealtimeUtterancesTest, PieceSentAgainReplacesTheFirstAndIsAnsweredAgain) {
    RealtimeUtterances store(RealtimeLimits{.max_partial = 0s});
    EXPECT_EQ(Send(store, "utt", 1, Steady(1000, 800)).kind, Kind::kInProgress);
    PieceOutcome again = Send(store, "utt", 1, Steady(1500, 800));
    EXPECT_EQ(again.kind, Kind::kInProgress);
    EXPECT_EQ(again.result_index, 1);
    PieceOutcome last = Send(store, "utt", -2, Steady(2000, 800));
    EXPECT_EQ(last.text.value_or("-"), "w1500 w2000");
}

// Each case runs its steps against a fresh store with tight limits: a step with a code must be
// refused with exactly that code, and a step without one must not be refused.
TEST_F(RealtimeUtterancesTest, RefusalsAndWhatTheyLeave) {
    struct Step {
        std::string identify;
        int index;
        size_t samples;
        Clock::duration at;
        const char* code;  // null: accepted
    };
    // max_audio of 1 s is 16000 samples, so 9600 + 9600 = 19200 is too long; from then on the
    // failed utterance refuses every later piece with that same code. With max_open at 3, a fourth
    // identify is refused until one of the three completes.
    const RealtimeLimits limits{
        .max_open = 3, .max_audio = 1s, .idle_expiry = 60s, .last_piece_wait = 50ms, .max_partial = 0s};
    // Idle expiry: at 61 s, a (last touched at 0 s) is past 60 s and gone, so its last piece
    // begins a new utterance that lacks piece 1. b, touched at 59 s, has been idle only 3 s when
    // its last piece comes at 62 s.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"piece numbered 0", {{"a", 0, 800, 0s, res_code::kIndexInvalid}}},
        {"a piece past the last",
         {{"b", 1, 800, 0s, nullptr}, {"b", 3, 800, 0s, nullptr}, {"b", -2, 0, 0s, res_code::kIndexInvalid}}},
        {"a missing piece", {{"a", 1, 800, 0s, nullptr}, {"a", -3, 800, 0s, res_code::kPiecesMissing}}},
        {"more than a second of audio",
         {{"a", 1, 9600, 0s, nullptr},
          {"a", 2, 9600, 0s, res_code::kAudioTooLong},
          {"a", 3, 800, 0s, res_code::kAudioTooLong},  // the utterance has failed
          {"a", -4, 800, 0s, res_code::kAudioTooLong}}},
        {"a fourth utterance",
         {{"a", 1, 800, 0s, nullptr},
          {"b", 1, 800, 0s, nullptr},
          {"c", 1, 800, 0s, nullptr},
          {"d", 1, 800, 0s, res_code::kTooManyUtterances},
          {"a", -2, 800, 0s, nullptr},
          {"d", 1, 800, 0s, nullptr}}},
        {"idle for a minute",
         {{"a", 1, 800, 0s, nullptr},
          {"b", 1, 800, 59s, nullptr},
          {"c", 1, 800, 61s, nullptr},                     // a expired, b not
          {"a", -2, 800, 62s, res_code::kPiecesMissing},  // a new utterance without piece 1
          {"b", -2, 800, 62s, nullptr}}},
        {"the same identify after success is a new utterance",
         {{"a", 1, 800, 0s, nullptr}, {"a", -2, 800, 0s, nullptr}, {"a", -1, 800, 0s, nullptr}}},
    };
    for (const auto& c : cases) {
        RealtimeUtterances store(limits);
        int step = 0;
        for (const Step& s : c.steps) {
            // Every step sends the value 1000; only its length and its moment differ, with `at`
            // added to kStart so that expiry follows the steps.
            PieceOutcome outcome = Send(store, s.identify, s.index, Steady(1000, s.samples), false, kStart + s.at);
            if (s.code == nullptr) {
                EXPECT_NE(outcome.kind, Kind::kRefused) << c.what << " step " << step << ": " << outcome.note;
            } else {
                EXPECT_EQ(outcome.kind, Kind::kRefused) << c.what << " step " << step;
                // A null res_code is compared as an empty string, so a refusal without a code
                // fails this check instead of passing it.
                EXPECT_STREQ(outcome.res_code ? outcome.res_code : "", s.code) << c.what << " step " << step;
            }
            ++step;
        }
    }
}

// With default limits a piece can start a partial recognition that runs apart from Take. The gate
// holds that partial, so the test can see that only one runs at a time and that each reply carries
// the latest partial text.
TEST_F(RealtimeUtterancesTest, PartialsRunAsideOneAtATimeAndPiecesCarryTheLatest) {
    RealtimeUtterances store;
    const size_t second = 16000;
    // Closed before piece 1, so its partial stops at the gate.
    recognizer_.Hold();
    // Answered at once, while its partial recognition waits at the gate.
    PieceOutcome first = Send(store, "utt", 1, Steady(1000, second));
    EXPECT_EQ(first.kind, Kind::kInProgress);
    EXPECT_FALSE(first.text.has_value());
    // Waits until piece 1's partial has reached the gate.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return recognizer_.running() == 1; }, 60s));
    // One partial at a time: piece 2 starts none.
    EXPECT_FALSE(Send(store, "utt", 2, Steady(2000, second)).text.has_value());
    // Still only piece 1's partial is pending.
    EXPECT_EQ(store.partials_pending(), 1u);
    recognizer_.Release();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return store.partials_pending() == 0; }, 60s));
    // Only the partial over piece 1 ran; piece 2 started none.
    EXPECT_EQ(recognizer_.calls(), 1);
    // Piece 3 carries piece 1's partial and starts one over all three.
    EXPECT_EQ(Send(store, "utt", 3, Steady(3000, second)).text.value_or("-"), "w1000");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return store.partials_pending() == 0; }, 60s));
    EXPECT_EQ(recognizer_.calls(), 2);
    // A little more audio is not worth a new partial: the latest text is repeated.
    EXPECT_EQ(Send(store, "utt", 4, Steady(4000, 800)).text.value_or("-"), "w1000 w2000 w3000");
    EXPECT_EQ(store.partials_pending(), 0u);
    // An empty last piece still closes the utterance; the final recognition covers all four pieces
    // and is the third call.
    EXPECT_EQ(Send(store, "utt", -5, "").text.value_or("-"), "w1000 w2000 w3000 w4000");
    EXPECT_EQ(recognizer_.calls(), 3);
}

TEST(PauseSegmenter, CutsAtPausesOfFourHundredMilliseconds) {
    // Expands (value, ms) runs at 16 samples per ms.
    auto samples = [](std::initializer_list<std::pair<int16_t, int>> runs) {
        std::vector<int16_t> all;
        for (auto [value, ms] : runs) all.insert(all.end(), static_cast<size_t>(ms) * 16, value);
        return all;
    };
    // Speech of amplitude 3000, bounded by 400 ms of silence, makes a segment from its first to
    // its last speech sample. Runs of 100 ms silence, 500 speech, 400 silence and 300 speech give
    // 100–600 and 1000–1300, while a 380 ms gap joins 0–500 and 880–1180 into 0–1180. Amplitude
    // 300 and a lone 60 ms burst make no segment.
    const struct {
        const char* what;
        std::vector<int16_t> audio;
        std::vector<std::pair<int, int>> segments;  // begin and end in ms; all finished
    } cases[] = {
        {"two words, a long pause", samples({{0, 100}, {3000, 500}, {0, 400}, {3000, 300}, {0, 500}}),
         {{100, 600}, {1000, 1300}}},
        {"a short pause keeps one segment", samples({{3000, 500}, {0, 380}, {3000, 300}}), {{0, 1180}}},
        {"faint noise and a click are no speech", samples({{300, 1000}, {3000, 60}, {0, 1000}}), {}},
        {"silence", samples({{0, 2000}}), {}},
    };
    for (const auto& c : cases) {
        // Whole, and in odd-sized pieces: the same cuts.
        for (size_t piece : {c.audio.size() + 1, size_t{333}, size_t{7}}) {
            PauseSegmenter segmenter;
            for (size_t at = 0; at < c.audio.size(); at += piece)
                segmenter.Append(std::span(c.audio).subspan(at, std::min(piece, c.audio.size() - at)));
            // Finish closes the audio, after which every segment must be finished.
            segmenter.Finish();
            std::vector<std::pair<int, int>> got;
            for (const SpokenSegment& s : segmenter.segments()) {
                EXPECT_TRUE(s.finished) << c.what;
                // Converts sample positions back to ms by dividing by 16.
                got.emplace_back(static_cast<int>(s.begin / 16), static_cast<int>(s.end / 16));
            }
            EXPECT_EQ(got, c.segments) << c.what << " in pieces of " << piece;
        }
    }
}

// The delivered segment texts of one engine-side fill, in order.
std::vector<std::string> Delivered(kwo::AsrResponse& response) {
    // Reads the response's result, parses each item's text as JSON and gathers the Text of every
    // element of its Segment array, in order; the items are freed before returning.
    std::vector<std::string> texts;
    AsrRecogResult result{nullptr, 0};
    EXPECT_EQ(response.FillResult(1, true, &result), 0);
    for (uint32_t i = 0; i < result.count; ++i) {
        // The unique_ptr frees each parsed tree with cJSON_Delete.
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(result.items[i].text), cJSON_Delete);
        const cJSON* segments = cJSON_GetObjectItemCaseSensitive(root.get(), "Segment");
        const cJSON* segment = nullptr;
        cJSON_ArrayForEach(segment, segments) {
            texts.push_back(cJSON_GetObjectItemCaseSensitive(segment, "Text")->valuestring);
        }
    }
    kwo::FreeRecogResultItems(&result);
    return texts;
}

TEST_F(RealtimeUtterancesTest, ContinuousSegmentsReachTheEngineOnceInOrder) {
    // Two spoken stretches with a pause between and after, in pieces of 300 ms.
    const std::string audio = Steady(0, 3200) + Steady(3000, 16000) + Steady(0, 9600) + Steady(5000, 16000) + Steady(0, 9600);
    const size_t piece = 9600;
    // Ceiling division: (108800 + 9599) / 9600 gives 12 pieces of 300 ms, the last only 3200 bytes
    // long.
    const int pieces = static_cast<int>((audio.size() + piece - 1) / piece);
    RealtimeUtterances store;
    std::vector<std::string> replies;
    bool first_before_success = false;
    for (int number = 1; number <= pieces; ++number) {
        // Only the final piece carries a negative index.
        const int index = number == pieces ? -number : number;
        PieceOutcome outcome = Send(store, "rt", index, audio.substr((number - 1) * piece, piece), true);
        ASSERT_NE(outcome.kind, Kind::kRefused) << outcome.note;
        // Each outcome becomes a reply string carrying its segments, as fed to the engine's reader
        // below.
        replies.push_back(RealtimeReply(outcome.kind == Kind::kSuccess ? "Success" : "InProgress",
                                        outcome.result_index, "", {}, true, outcome.segments));
        if (outcome.kind == Kind::kSuccess) {
            ASSERT_EQ(outcome.segments.size(), 2u);
            EXPECT_EQ(outcome.segments[0].text, "w3000");
            EXPECT_EQ(outcome.segments[0].start_ms, 200);
            EXPECT_EQ(outcome.segments[0].end_ms, 1200);
            EXPECT_EQ(outcome.segments[1].text, "w5000");
            EXPECT_EQ(outcome.segments[1].start_ms, 1800);
            EXPECT_EQ(outcome.segments[1].end_ms, 2800);
        }
    }
    // Each finished segment was recognized once, and the final reply added none.
    EXPECT_EQ(recognizer_.calls(), 2);

    // The engine reads the replies as they come, then with neighbours swapped (they travel
    // in parallel): it delivers each segment once, in order, with its final text.
    for (bool swapped : {false, true}) {
        std::vector<std::string> order = replies;
        if (swapped)
            for (size_t i = 0; i + 2 < order.size(); i += 2) std::swap(order[i], order[i + 1]);
        kwo::AsrResponse response;
        std::vector<std::string> delivered;
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_FALSE(response.ParseRealTimeReply(order[i], true).code != 0) << order[i];
            // The result is read out only once the response holds a finished one.
            if (response.HoldsFinishedResult()) {
                // Set when, in arrival order, a segment is delivered while replies still remain to
                // be read.
                if (i + 1 < order.size() && delivered.empty() && !swapped) first_before_success = true;
                for (std::string& text : Delivered(response)) delivered.push_back(text);
            }
        }
        EXPECT_EQ(delivered, (std::vector<std::string>{"w3000", "w5000"})) << (swapped ? "swapped" : "in order");
    }
    EXPECT_TRUE(first_before_success) << "the first segment is delivered before the utterance ends";
}

}  // namespace
}  // namespace cloud
