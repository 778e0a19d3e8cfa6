// The dictation's sound-card recorder: its codes, its buffer ring over a scripted device,
// and a real recording of a WAVE file through the program's sound input.
#include "app/recognition/msc_dictation/dictation_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/recognition/msc_dictation/tests/scripted_wave_in.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

using testing::ScriptedDevice;
using testing::ScriptedWaveIn;

// What the data callback was given, buffer by buffer.
class DataSink {
public:
    // Copies each buffer into an owned string while holding the mutex, so the recorder may reuse
    // its memory once the call returns. The notify comes after the lock is released, so a woken
    // waiter does not block on it again.
    static void Callback(const char* data, std::uint32_t length, void* user) {
        auto* self = static_cast<DataSink*>(user);
        {
            std::lock_guard lock(self->mutex_);
            self->buffers_.emplace_back(data, length);
        }
        self->changed_.notify_all();
    }
    // Returns a copy taken under the lock, so a test can inspect it while the recorder keeps
    // delivering on its own thread.
    std::vector<std::string> buffers() {
        std::lock_guard lock(mutex_);
        return buffers_;
    }
    // Waits up to 30 s until `count` buffers arrived.
    bool WaitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is checked again after every wake, so spurious wakeups do no harm. False
        // means the 30 s passed with fewer buffers than asked for.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return buffers_.size() >= count; });
    }
    // Waits up to 60 s until the buffers hold `bytes` bytes in all.
    bool WaitForBytes(std::size_t bytes) {
        std::unique_lock lock(mutex_);
        // Sums sizes instead of counting buffers, because buffers given back empty add nothing to
        // the total that the caller waits for.
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            std::size_t total = 0;
            for (const std::string& b : buffers_) total += b.size();
            return total >= bytes;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> buffers_;
};

class RecorderTest : public ::testing::Test {
protected:
    void TearDown() override { recorder_destroy(recorder_); }

    ScriptedDevice* OpenScripted() {
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
        // returning void. A failed open then shows up as a null device, which callers assert
        // against.
        EXPECT_EQ(recorder_create(&recorder_, &system_, DataSink::Callback, &sink_), 0);
        EXPECT_EQ(recorder_open(recorder_, kWaveMapper, nullptr), 0);
        return system_.device();
    }

    ScriptedWaveIn system_;
    DataSink sink_;
    Recorder* recorder_ = nullptr;
};

TEST(RecorderCodesTest, NullAndClosedRecorders) {
    ScriptedWaveIn system;
    Recorder* closed = nullptr;
    // The closed recorder is created with no callback and never opened. Every call in the table
    // below runs in order while the array is initialised, before any check is made.
    ASSERT_EQ(recorder_create(&closed, &system, nullptr, nullptr), 0);
    struct Case {
        const char* what;
        int got;
        int expected;
    } cases[] = {
        {"create without out", recorder_create(nullptr, &system, nullptr, nullptr), -3},
        {"open null", recorder_open(nullptr, kWaveMapper, nullptr), -3},
        {"start null", recorder_start(nullptr), -3},
        {"stop null", recorder_stop(nullptr), -3},
        {"close null", recorder_close(nullptr), 0},
        {"is_stopped null", recorder_is_stopped(nullptr), 1},
        {"start closed", recorder_start(closed), -4},
        {"stop closed", recorder_stop(closed), 0},
        {"close closed", recorder_close(closed), 0},
        {"is_stopped closed", recorder_is_stopped(closed), 1},
        {"device count", recorder_device_count(&system), 1},
        {"device count of none", recorder_device_count(nullptr), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(system.device(), nullptr) << "nothing may open a device";
    recorder_destroy(closed);
    // Destroying null must be harmless: the fixture's TearDown passes recorder_ even when create
    // never set it.
    recorder_destroy(nullptr);
}

TEST(RecorderCodesTest, OpenFailuresComeBackNegative) {
    const struct Case {
        int open_result;
        int device_id;
        int expected;
    } cases[] = {
        {kWaveInBadFormat, kWaveMapper, -32},
        {kWaveInAllocated, 0, -4},
        {kWaveInNoDriver, kWaveMapper, -6},
        {kWaveInOk, 3, -2},  // no device 3 of one
    };
    for (const Case& c : cases) {
        // Each case needs a fresh system, because open_result scripts what that system's device
        // open reports.
        ScriptedWaveIn system;
        system.open_result = c.open_result;
        Recorder* recorder = nullptr;
        ASSERT_EQ(recorder_create(&recorder, &system, nullptr, nullptr), 0);
        EXPECT_EQ(recorder_open(recorder, c.device_id, nullptr), c.expected) << "open result " << c.open_result;
        EXPECT_EQ(recorder_state(recorder), kRecorderClosed);
        EXPECT_EQ(recorder_start(recorder), -4) << "a failed open leaves the recorder closed";
        recorder_destroy(recorder);
    }
}

TEST_F(RecorderTest, StopWhenNotRecordingChangesNothing) {
    ScriptedDevice* device = OpenScripted();
    ASSERT_NE(device, nullptr);
    // A recorder that was opened but never started must stop without resetting the device or
    // adding or starting any buffer, as the zero counts below check.
    EXPECT_EQ(recorder_stop(recorder_), 0);
    EXPECT_EQ(recorder_state(recorder_), kRecorderReady);
    EXPECT_EQ(recorder_is_stopped(recorder_), 1);
    ScriptedDevice::Counts counts = device->counts();
    EXPECT_EQ(counts.resets, 0);
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(counts.starts, 0);
    EXPECT_EQ(recorder_open(recorder_, kWaveMapper, nullptr), 0) << "opening an open recorder does nothing";
    // Opening again must keep the same device rather than create a second one.
    EXPECT_EQ(system_.device(), device);
}

TEST_F(RecorderTest, StartTwiceQueuesTheRingOnce) {
    ScriptedDevice* device = OpenScripted();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(recorder_start(recorder_), 0);
    EXPECT_EQ(recorder_state(recorder_), kRecorderRecording);
    EXPECT_EQ(recorder_is_stopped(recorder_), 0);
    // A second start while recording returns 0 but must not add, queue or start the ring again.
    // The counts stay at one full ring and one start.
    EXPECT_EQ(recorder_start(recorder_), 0);
    ScriptedDevice::Counts counts = device->counts();
    EXPECT_EQ(counts.added, kRecorderBufferCount);
    EXPECT_EQ(counts.queued, kRecorderBufferCount);
    EXPECT_EQ(counts.starts, 1);
}

TEST_F(RecorderTest, FilledBuffersReachTheCallbackAndGoBackToTheDevice) {
    ScriptedDevice* device = OpenScripted();
    ASSERT_EQ(recorder_start(recorder_), 0);
    // The sizes straddle the buffer size. The 7000-byte piece arrives cut to
    // kRecorderDefaultBufferBytes, while the 100-byte and 1-byte pieces arrive whole. Six pieces
    // cannot fit without buffers coming back from the callback and being queued again.
    const std::string pieces[] = {std::string(6400, 'a'), std::string(100, 'b'), std::string(6400, 'c'),
                                  std::string(6400, 'd'), std::string(7000, 'e'), std::string(1, 'f')};
    for (const std::string& piece : pieces) {
        // Only four buffers exist: a fifth piece needs one the recorder gave back.
        ASSERT_TRUE(device->WaitFor([](const auto& c) { return c.queued > 0; }));
        ASSERT_TRUE(device->FillNext(piece));
    }
    ASSERT_TRUE(sink_.WaitForCount(std::size(pieces)));
    std::vector<std::string> got = sink_.buffers();
    ASSERT_EQ(got.size(), std::size(pieces));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], pieces[i].substr(0, kRecorderDefaultBufferBytes)) << "buffer " << i;
    ASSERT_TRUE(device->WaitFor([](const auto& c) { return c.queued == kRecorderBufferCount; }))
        << "every buffer given back while recording is queued again";
}

TEST_F(RecorderTest, StoppedOnlyAfterEveryBufferCameBack) {
    // With hold_returns, the scripted device keeps the buffers that a reset gives back until
    // ReleaseReturned lets them through. This lets the test decide when each one reaches the
    // recorder.
    system_.hold_returns = true;
    ScriptedDevice* device = OpenScripted();
    ASSERT_EQ(recorder_start(recorder_), 0);
    // Stop resets the device once and makes the recorder ready at once. The recorder counts as
    // stopped only when no buffer is still outstanding.
    ASSERT_EQ(recorder_stop(recorder_), 0);
    EXPECT_EQ(recorder_state(recorder_), kRecorderReady);
    EXPECT_EQ(device->counts().resets, 1);
    EXPECT_EQ(recorder_is_stopped(recorder_), 0) << "all four buffers are still out";
    device->ReleaseReturned(3);
    ASSERT_TRUE(sink_.WaitForCount(3));
    ASSERT_TRUE(device->WaitFor([](const auto& c) { return c.delivered >= 4; }));  // kOpen + 3 buffers
    EXPECT_EQ(recorder_is_stopped(recorder_), 0) << "one buffer is still out";
    // A 1 ms wait times out and returns 0, because one buffer is still held by the device.
    EXPECT_EQ(recorder_wait_stopped(recorder_, std::chrono::milliseconds(1)), 0);
    device->ReleaseReturned(1);
    EXPECT_EQ(recorder_wait_stopped(recorder_, std::chrono::seconds(30)), 1);
    EXPECT_EQ(recorder_is_stopped(recorder_), 1);
    EXPECT_EQ(sink_.buffers().size(), 4u) << "a buffer given back by the stop still reaches the callback";
    EXPECT_EQ(device->counts().added, kRecorderBufferCount) << "nothing is queued again after a stop";

    // And the ring starts again whole.
    ASSERT_EQ(recorder_start(recorder_), 0);
    // After a full stop, a restart queues all kRecorderBufferCount buffers again, which shows none
    // were lost from the ring.
    EXPECT_EQ(device->counts().queued, kRecorderBufferCount);
    ASSERT_EQ(recorder_stop(recorder_), 0);
    // Releasing every held buffer lets this second stop finish too, so TearDown finds no buffer
    // outstanding.
    device->ReleaseReturned(kRecorderBufferCount);
    EXPECT_EQ(recorder_wait_stopped(recorder_, std::chrono::seconds(30)), 1);
}

TEST_F(RecorderTest, ARequeueThatFailsStillLetsTheStopEnd) {
    ScriptedDevice* device = OpenScripted();
    ASSERT_EQ(recorder_start(recorder_), 0);
    // The source ends while recording: its buffers come back and cannot be queued again.
    device->EndSource();
    // Each ring buffer reaches the callback once, even though queueing it again fails.
    ASSERT_TRUE(sink_.WaitForCount(kRecorderBufferCount));
    EXPECT_EQ(recorder_is_stopped(recorder_), 0) << "still recording until stopped";
    EXPECT_EQ(recorder_stop(recorder_), 0) << "an ended device counts as stopped";
    // The wait must still end even though the returned buffers were never queued again.
    EXPECT_EQ(recorder_wait_stopped(recorder_, std::chrono::seconds(30)), 1);
    EXPECT_EQ(recorder_close(recorder_), 0);
    EXPECT_EQ(recorder_state(recorder_), kRecorderClosed);
}

TEST_F(RecorderTest, CloseWhileRecordingStopsFirst) {
    ScriptedDevice* device = OpenScripted();
    ASSERT_EQ(recorder_start(recorder_), 0);
    ASSERT_TRUE(device->FillNext(std::string(640, 'x')));
    ASSERT_TRUE(sink_.WaitForCount(1));
    // Waiting until the filled buffer is queued again means all kRecorderBufferCount buffers are
    // out when close runs.
    ASSERT_TRUE(device->WaitFor([](const auto& c) { return c.queued == kRecorderBufferCount; }));
    EXPECT_EQ(recorder_close(recorder_), 0);
    EXPECT_EQ(recorder_state(recorder_), kRecorderClosed);
    // The filled buffer, then the four the reset gave back, all went through the callback.
    std::vector<std::string> got = sink_.buffers();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], std::string(640, 'x'));
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], "") << "buffer " << i;
}

TEST(RecorderFormatTest, BuffersHoldTwoHundredMillisecondsOfTheFormat) {
    // Each expected size is 200 ms of audio: rate × channels × bits/8 × 0.2. For example, 16000 ×
    // 1 × 2 × 0.2 = 6400, 16000 × 2 × 2 × 0.2 = 12800 and 44100 × 1 × 2 × 0.2 = 17640.
    const struct Case {
        WaveFormat format;
        std::size_t bytes;
    } cases[] = {
        {{16000, 1, 16}, 6400},
        {{8000, 1, 16}, 3200},
        {{16000, 2, 16}, 12800},
        {{44100, 1, 16}, 17640},
    };
    for (const Case& c : cases) {
        ScriptedWaveIn system;
        DataSink sink;
        Recorder* recorder = nullptr;
        ASSERT_EQ(recorder_create(&recorder, &system, DataSink::Callback, &sink), 0);
        ASSERT_EQ(recorder_open(recorder, kWaveMapper, &c.format), 0);
        ASSERT_EQ(recorder_start(recorder), 0);
        // A 100000-byte fill is larger than any of these buffers, so the first delivered size
        // equals the buffer size for the format.
        ASSERT_TRUE(system.device()->FillNext(std::string(100000, 'z')));
        ASSERT_TRUE(sink.WaitForCount(1));
        EXPECT_EQ(sink.buffers()[0].size(), c.bytes) << c.format.samples_per_sec << " Hz " << c.format.channels;
        recorder_destroy(recorder);
    }
}

#ifdef PARLOMO_HAVE_WAVE_IN_BACKENDS

// Little-endian: the low byte comes first, as WAVE headers store their integers.
std::string Le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
// Writes the low half, then the high half, giving four little-endian bytes.
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A 16 kHz mono 16-bit WAVE file.
std::string WavFile(const std::string& pcm) {
    // Builds a 44-byte header. The RIFF size counts everything after its own field: 36 header
    // bytes plus the data. Then come format tag 1, one channel, 16000 Hz, byte rate 32000 = 16000
    // × 2, block align 2, 16 bits, and the data chunk with its length.
    return "RIFF" + Le32(36 + pcm.size()) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(16000) +
           Le32(32000) + Le16(2) + Le16(16) + "data" + Le32(pcm.size()) + pcm;
}

// The real sound input with PARLOMO_CAPTURE_WAV naming a file; restores the variable.
class WavCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves both whether the variable existed and its value, so TearDown can restore it
        // exactly, or unset it when it was absent.
        const char* old = std::getenv(kVariable);
        if (old) saved_ = old;
        had_ = old != nullptr;
    }
    void TearDown() override {
        if (had_) setenv(kVariable, saved_.c_str(), 1);
        else unsetenv(kVariable);
    }
    static constexpr char kVariable[] = "PARLOMO_CAPTURE_WAV";
    testsupport::TempDir dir_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(WavCaptureTest, TheFileArrivesInOrderInBuffersOf6400Bytes) {
    // 1.3 s of samples that tell their own position: six whole buffers and a part.
    std::string pcm;
    // 20800 samples at 16 kHz is 1.3 s, or 41600 bytes. 41600 / 6400 = 6.5, so six full buffers
    // and one of 3200 bytes.
    for (int i = 0; i < 20800; ++i) pcm += Le16(static_cast<std::uint16_t>(i * 7 + 3));
    testsupport::WriteFile(dir_ / "speech.wav", WavFile(pcm));
    setenv(kVariable, (dir_ / "speech.wav").c_str(), 1);
    std::unique_ptr<WaveInSystem> system = MakeWaveInSystem(kVariable);
    ASSERT_EQ(recorder_device_count(system.get()), 1);

    DataSink sink;
    Recorder* recorder = nullptr;
    ASSERT_EQ(recorder_create(&recorder, system.get(), DataSink::Callback, &sink), 0);
    ASSERT_EQ(recorder_open(recorder, kWaveMapper, nullptr), 0) << system->LastError();
    ASSERT_EQ(recorder_start(recorder), 0);
    // Waits on the byte total rather than on a buffer count, since the total is known but the
    // number of empty buffers around the end is not.
    ASSERT_TRUE(sink.WaitForBytes(pcm.size()));
    EXPECT_EQ(recorder_stop(recorder), 0);
    EXPECT_EQ(recorder_wait_stopped(recorder, std::chrono::seconds(30)), 1);
    EXPECT_EQ(recorder_close(recorder), 0);
    recorder_destroy(recorder);

    std::string joined;
    std::vector<std::string> buffers = sink.buffers();
    std::size_t filled = 0;
    for (const std::string& b : buffers) {
        if (b.empty()) continue;  // given back empty when the file ended
        // Every buffer that does not reach the end of the file must be full; only the one that
        // completes the data may be short.
        if (joined.size() + b.size() < pcm.size()) {
            EXPECT_EQ(b.size(), 6400u) << "buffer " << filled;
        }
        joined += b;
        ++filled;
    }
    // Seven non-empty buffers: six of 6400 bytes and the 3200-byte remainder.
    EXPECT_EQ(filled, 7u);
    EXPECT_TRUE(joined == pcm) << "the recording differs from the file (" << joined.size() << " of " << pcm.size()
                               << " bytes)";
}

TEST_F(WavCaptureTest, NoSuchDeviceGivesANegativeCode) {
    testsupport::WriteFile(dir_ / "short.wav", WavFile(std::string(3200, '\0')));
    setenv(kVariable, (dir_ / "short.wav").c_str(), 1);
    std::unique_ptr<WaveInSystem> system = MakeWaveInSystem(kVariable);
    Recorder* recorder = nullptr;
    ASSERT_EQ(recorder_create(&recorder, system.get(), nullptr, nullptr), 0);
    // The expected result is the negated device-system code for a bad device id, and the recorder
    // must stay closed.
    EXPECT_EQ(recorder_open(recorder, 5, nullptr), -kWaveInBadDeviceId);
    EXPECT_EQ(recorder_state(recorder), kRecorderClosed);
    recorder_destroy(recorder);
}

#endif

}  // namespace
}  // namespace parlomo
