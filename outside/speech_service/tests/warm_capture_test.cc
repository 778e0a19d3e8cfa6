// The warm capture source over a stream the test drives: reuse within the keep-open time,
// closing after it and at shutdown, and the hand-over to and from recordings, with blocks
// delivered both from the test's own thread and from a free-running producer thread.
#include "outside/speech_service/warm_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace speech {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// What the stream under the capture saw, shared with the test, which outlives the stream.
struct StreamRecord {
    std::mutex mutex;
    SinkGate* gate = nullptr;  // set while open
    int opens = 0;
    int closes = 0;
    bool running = false;
    std::string refusal;     // when set, Open fails with it
    int rate = 16000;
    bool free_running = false;  // Open starts a thread that delivers blocks until Close...
    std::atomic<int> credits{0};  // ...one for each credit the test grants, as fast as it can

    int Opens() {
        std::lock_guard lock(mutex);
        return opens;
    }
    int Closes() {
        std::lock_guard lock(mutex);
        return closes;
    }
    // Delivers one block as the device's callback would, on the calling thread; false when
    // the stream is closed (nothing is delivered then).
    bool Produce(const std::vector<int16_t>& block) {
        SinkGate* target;
        {
            std::lock_guard lock(mutex);
            target = gate;
        }
        if (target == nullptr) return false;
        target->Deliver(block);
        return true;
    }
};

class TestStream : public CaptureStream {
public:
    explicit TestStream(std::shared_ptr<StreamRecord> record) : record_(std::move(record)) {}
    ~TestStream() override { Close(); }

    int Open(SinkGate* gate, std::string* error) override {
        std::lock_guard lock(record_->mutex);
        if (!record_->refusal.empty()) {
            *error = record_->refusal;
            return 0;
        }
        ++record_->opens;
        record_->running = true;
        open_ = true;
        if (record_->free_running) {
            quit_ = false;
            producer_ = std::thread([this, gate] {
                const std::vector<int16_t> block(160, 7);
                while (!quit_.load()) {
                    if (record_->credits.load() > 0) {
                        record_->credits.fetch_sub(1);
                        gate->Deliver(block);
                    } else {
                        std::this_thread::yield();
                    }
                }
            });
        } else {
            record_->gate = gate;
        }
        return record_->rate;
    }
    bool Running() const override {
        std::lock_guard lock(record_->mutex);
        return record_->running;
    }
    void Close() override {
        if (producer_.joinable()) {
            quit_ = true;
            producer_.join();
        }
        if (!open_) return;
        open_ = false;
        std::lock_guard lock(record_->mutex);
        record_->gate = nullptr;
        record_->running = false;
        ++record_->closes;
    }
    std::string Describe() const override { return "the test's stream"; }

private:
    std::shared_ptr<StreamRecord> record_;
    bool open_ = false;
    std::thread producer_;
    std::atomic<bool> quit_{false};
};

std::unique_ptr<WarmCapture> MakeCapture(const std::shared_ptr<StreamRecord>& record, milliseconds keep_open) {
    return std::make_unique<WarmCapture>(std::make_unique<TestStream>(record), keep_open);
}

TEST(WarmCaptureTest, ASecondRecordingWithinTheKeepOpenTimeReusesTheStream) {
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    std::string error;
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
        ASSERT_TRUE(record->Produce(std::vector<int16_t>(100, static_cast<int16_t>(press + 1))));
        capture->End();
        EXPECT_EQ(sink.Copy(), std::vector<int16_t>(100, static_cast<int16_t>(press + 1))) << "press " << press;
    }
    EXPECT_EQ(record->Opens(), 1);
    EXPECT_EQ(record->Closes(), 0);
    EXPECT_EQ(capture->streams_opened(), 1);
    EXPECT_TRUE(capture->stream_open());
}

TEST(WarmCaptureTest, SamplesArrivingWhileIdleAreDroppedAndNeverReachALaterRecording) {
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    ASSERT_TRUE(record->Produce(std::vector<int16_t>(50, 1)));
    capture->End();

    ASSERT_TRUE(record->Produce(std::vector<int16_t>(300, -9)));  // nobody is recording
    EXPECT_EQ(capture->dropped_samples(), 300u);
    EXPECT_EQ(sink.Copy(), std::vector<int16_t>(50, 1)) << "the ended recording got idle samples";

    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    ASSERT_TRUE(record->Produce(std::vector<int16_t>(80, 2)));
    capture->End();
    EXPECT_EQ(sink.Copy(), std::vector<int16_t>(80, 2));
    EXPECT_EQ(capture->dropped_samples(), 300u);
}

TEST(WarmCaptureTest, ARecordingGetsTheStreamsRateAndAnEmptySink) {
    auto record = std::make_shared<StreamRecord>();
    record->rate = 48000;
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    sink.Reset(16000);
    sink.Append(std::vector<int16_t>(10, 5));  // left from something earlier
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    EXPECT_EQ(sink.sample_rate(), 48000);
    EXPECT_EQ(sink.size(), 0u);
    capture->End();
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;  // reused: the rate is still the stream's
    EXPECT_EQ(sink.sample_rate(), 48000);
}

// The stream closes when nothing uses it: the table says when, each case one exact count of
// opens and closes.
enum class Stopping {
    kNo,
    kStreamStopped,  // the device failed during the recording
    kSinkFilled,     // the recording filled up, on which a device stream stops itself
};

struct ClosingCase {
    const char* name;
    milliseconds keep_open;
    Stopping stopping;
    int closes_after_end;  // right when End returns
};

class WarmCaptureClosingTest : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(WarmCaptureClosingTest, ClosesWhenNothingKeepsItOpenAndReopensForTheNextRecording) {
    const ClosingCase& c = GetParam();
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, c.keep_open);
    RecordingBuffer sink(100);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    ASSERT_TRUE(record->Produce(std::vector<int16_t>(c.stopping == Stopping::kSinkFilled ? 101 : 99, 1)));
    if (c.stopping == Stopping::kStreamStopped) {
        std::lock_guard lock(record->mutex);
        record->running = false;
    }
    capture->End();
    EXPECT_EQ(record->Closes(), c.closes_after_end);
    EXPECT_EQ(capture->stream_open(), c.closes_after_end == 0);

    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    EXPECT_EQ(record->Opens(), c.closes_after_end == 0 ? 1 : 2);
    EXPECT_TRUE(capture->stream_open());
    // A fill reported earlier does not close the stream after the next recording.
    capture->End();
    EXPECT_EQ(record->Closes(), c.keep_open.count() == 0 ? 2 : c.closes_after_end);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarmCaptureClosingTest,
                         ::testing::Values(ClosingCase{"KeptOpen", hours(1), Stopping::kNo, 0},
                                           ClosingCase{"NoKeepOpenTime", milliseconds(0), Stopping::kNo, 1},
                                           ClosingCase{"StreamStopped", hours(1), Stopping::kStreamStopped, 1},
                                           ClosingCase{"SinkFilled", hours(1), Stopping::kSinkFilled, 1},
                                           ClosingCase{"SinkFilledNoKeepOpenTime", milliseconds(0),
                                                       Stopping::kSinkFilled, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WarmCaptureTest, AStreamThatStoppedWhileIdleIsReopenedByTheNextRecording) {
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    capture->End();
    {
        std::lock_guard lock(record->mutex);
        record->running = false;  // the device went away while kept open
    }
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    EXPECT_EQ(record->Opens(), 2);
    EXPECT_EQ(record->Closes(), 1);
}

TEST(WarmCaptureTest, ClosesOnceTheKeepOpenTimeHasPassed) {
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, milliseconds(20));
    RecordingBuffer sink(16000);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    capture->End();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return record->Closes() == 1; }, std::chrono::seconds(60)));
    EXPECT_FALSE(capture->stream_open());
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    EXPECT_EQ(record->Opens(), 2);
    EXPECT_TRUE(capture->stream_open()) << "the closing thread closed a stream in use";
}

TEST(WarmCaptureTest, ShutdownClosesAtOnceHoweverLongTheStreamHadLeft) {
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    capture->End();
    EXPECT_EQ(record->Closes(), 0);
    capture.reset();
    EXPECT_EQ(record->Closes(), 1);
}

TEST(WarmCaptureTest, ShutdownDuringARecordingClosesTheStream) {
    auto record = std::make_shared<StreamRecord>();
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    capture.reset();
    EXPECT_EQ(record->Closes(), 1);
    EXPECT_FALSE(record->Produce(std::vector<int16_t>(10, 1)));
}

TEST(WarmCaptureTest, AStreamThatCannotOpenFailsTheRecordingWithItsCause) {
    auto record = std::make_shared<StreamRecord>();
    record->refusal = "device busy";
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000);
    std::string error;
    EXPECT_FALSE(capture->Begin(&sink, &error));
    EXPECT_EQ(error, "device busy");
    EXPECT_FALSE(capture->stream_open());
    capture->End();  // harmless after a failed Begin
    {
        std::lock_guard lock(record->mutex);
        record->refusal.clear();
    }
    error.clear();
    EXPECT_TRUE(capture->Begin(&sink, &error)) << error;
    EXPECT_EQ(record->Opens(), 1);
}

TEST(WarmCaptureTest, AfterEndTheSinkReceivesNothingFromAStreamThatKeepsDelivering) {
    // The producer thread delivers without pause, as a device does, so every End races with
    // deliveries under way; the gate's handshake must make End wait for them. The producer
    // delivers only the blocks the test grants, so that no recording fills up however the
    // threads are scheduled.
    auto record = std::make_shared<StreamRecord>();
    record->free_running = true;
    auto capture = MakeCapture(record, hours(1));
    RecordingBuffer sink(16000 * 60);
    std::string error;
    for (int press = 0; press < 50; ++press) {
        ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
        record->credits += 50;
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.size() > 0; }, std::chrono::seconds(60)));
        capture->End();  // most likely while the producer still delivers
        const size_t ended_with = sink.size();
        const uint64_t dropped = capture->dropped_samples();
        record->credits += 3;
        // At least three more blocks were handed over while nobody records...
        ASSERT_TRUE(testsupport::WaitUntil([&] { return capture->dropped_samples() >= dropped + 3 * 160; },
                                           std::chrono::seconds(60)));
        // ...and none of them reached the recording that ended.
        ASSERT_EQ(sink.size(), ended_with) << "press " << press;
    }
    EXPECT_EQ(record->Opens(), 1);
}

TEST(SinkGateTest, AFullSinkIsReportedAndKeepsWhatFitted) {
    SinkGate gate;
    RecordingBuffer sink(100);
    sink.Reset(16000);
    gate.Attach(&sink);
    EXPECT_TRUE(gate.Deliver(std::vector<int16_t>(60, 1)));
    EXPECT_FALSE(gate.Deliver(std::vector<int16_t>(60, 2)));
    gate.Detach();
    EXPECT_EQ(sink.size(), 100u);
    EXPECT_TRUE(gate.Deliver(std::vector<int16_t>(60, 3))) << "with no sink nothing is full";
    EXPECT_EQ(gate.dropped_samples(), 60u);
    EXPECT_EQ(sink.size(), 100u);
}

}  // namespace
}  // namespace speech
