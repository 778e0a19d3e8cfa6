// The PortAudio capture source on real PortAudio devices that need no sound card:
// - ALSA's "null" capture device, named in a private HOME's .asoundrc. It delivers silence as
//   fast as it is read, which fills a recording at once and so drives the "full recording
//   stops the stream" path;
// - the capture port of a JACK server started for the test on its dummy back end, which
//   delivers at a sound card's pace (10 ms periods), so that a stream kept open between
//   recordings can be watched dropping what arrives while idle.
#include "outside/speech_service/portaudio_capture.h"

#include <gtest/gtest.h>

#include <portaudio.h>
#include <unistd.h>

#include <memory>

#include "outside/speech_recognizer/resample.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace speech {
namespace {

constexpr char kDevice[] = "parlomo_test_silence";

class PortAudioCaptureTest : public ::testing::Test {
protected:
    PortAudioCaptureTest() { testsupport::WriteFile(home_ / ".asoundrc", std::string("pcm.") + kDevice + " { type null }\n"); }

    testsupport::TempDir home_;
    // ALSA reads ~/.asoundrc when PortAudio starts, which each capture source does.
    testsupport::ScopedEnv home_env_{"HOME", home_.path().string()};
    // These tests start no sound server, and the JACK client must not start one either.
    testsupport::ScopedEnv jack_env_{"JACK_NO_START_SERVER", "1"};
};

TEST_F(PortAudioCaptureTest, RecordsAtTheRecognitionRateAndNothingReachesARecordingAfterItsEnd) {
    PortAudioCapture capture(kDevice);
    RecordingBuffer first(kRecognitionRate), second(kRecognitionRate);
    std::string error;
    ASSERT_TRUE(capture.Begin(&first, &error)) << error;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return first.size() > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(first.sample_rate(), kRecognitionRate);
    capture.End();
    const size_t ended_with = first.size();

    // The device delivered again after the first recording ended (into the second), and
    // none of it reached the first.
    ASSERT_TRUE(capture.Begin(&second, &error)) << error;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return second.size() > 0; }, std::chrono::seconds(60)));
    capture.End();
    EXPECT_EQ(first.size(), ended_with);
    EXPECT_EQ(second.sample_rate(), kRecognitionRate);
}

TEST_F(PortAudioCaptureTest, AFullRecordingStopsTheStreamAndTheNextRecordingOpensItAgain) {
    PortAudioCapture capture(kDevice);
    RecordingBuffer sink(kRecognitionRate / 10);
    std::string error;
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(capture.Begin(&sink, &error)) << error;
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.size() == sink.capacity(); }, std::chrono::seconds(60)));
        capture.End();
        EXPECT_FALSE(capture.stream_open()) << "press " << press << ": a stopped stream was kept open";
        EXPECT_EQ(capture.streams_opened(), press);
    }
}

TEST_F(PortAudioCaptureTest, AMissingDeviceFailsTheRecordingWithItsName) {
    PortAudioCapture capture("parlomo_no_such_device");
    RecordingBuffer sink(100);
    std::string error;
    EXPECT_FALSE(capture.Begin(&sink, &error));
    EXPECT_EQ(error, "no capture device named \"parlomo_no_such_device\"");
    EXPECT_FALSE(capture.stream_open());
}

TEST_F(PortAudioCaptureTest, ShutdownClosesTheKeptStreamAtOnce) {
    auto capture = std::make_unique<PortAudioCapture>(kDevice, std::chrono::hours(1));
    RecordingBuffer sink(kRecognitionRate * 600);
    std::string error;
    ASSERT_TRUE(capture->Begin(&sink, &error)) << error;
    capture->End();
    capture.reset();  // must not wait an hour; the suite's time limit catches a hang
}

// Whether PortAudio, started afresh, lists an input device whose name contains `name`.
bool PortAudioLists(const std::string& name) {
    if (Pa_Initialize() != paNoError) return false;
    bool listed = false;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount() && !listed; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        listed = info && info->maxInputChannels > 0 && std::string(info->name).find(name) != std::string::npos;
    }
    Pa_Terminate();
    return listed;
}

class PacedPortAudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // jackd2 comes with scripts/setup. Not real-time: the test must not depend on the
        // scheduling rights of whoever runs it.
        jackd_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"jackd", "--no-realtime", "-n", server_, "-d", "dummy", "-r", "16000", "-p", "160",
                                     "-C", "1", "-P", "0"},
            std::vector<std::string>{"JACK_NO_AUDIO_RESERVATION=1"}, (scratch_ / "jackd.log").string());
        ASSERT_TRUE(testsupport::WaitUntil([this] { return !jackd_->running() || PortAudioLists(kJackCapture); },
                                           std::chrono::seconds(60)));
        ASSERT_TRUE(jackd_->running()) << testsupport::ReadFile(scratch_ / "jackd.log");
    }

    static constexpr char kJackCapture[] = "system";
    testsupport::TempDir scratch_;
    // A name of its own for each test's server, so that nothing a server left behind meets the
    // next; short, since it becomes part of a socket's path.
    static int servers_started_;
    const std::string server_ = "parlomo_test_" + std::to_string(getpid()) + "_" + std::to_string(++servers_started_);
    testsupport::ScopedEnv server_env_{"JACK_DEFAULT_SERVER", server_};
    testsupport::ScopedEnv no_start_env_{"JACK_NO_START_SERVER", "1"};
    std::unique_ptr<testsupport::ChildProcess> jackd_;
};

int PacedPortAudioCaptureTest::servers_started_ = 0;

TEST_F(PacedPortAudioCaptureTest, AStreamKeptOpenDropsWhatArrivesWhileIdleAndServesTheNextRecording) {
    PortAudioCapture capture(kJackCapture, std::chrono::hours(1));
    RecordingBuffer sink(kRecognitionRate * 60);
    std::string error;
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(capture.Begin(&sink, &error)) << error;
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.size() > 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(sink.sample_rate(), kRecognitionRate);
        capture.End();
        const size_t ended_with = sink.size();
        const uint64_t dropped = capture.dropped_samples();
        // Two more periods came from the device while nobody recorded...
        ASSERT_TRUE(testsupport::WaitUntil([&] { return capture.dropped_samples() >= dropped + 320; },
                                           std::chrono::seconds(60)));
        // ...and reached no recording.
        EXPECT_EQ(sink.size(), ended_with) << "press " << press;
    }
    EXPECT_EQ(capture.streams_opened(), 1);
    EXPECT_TRUE(capture.stream_open());
}

TEST_F(PacedPortAudioCaptureTest, AStreamUnusedForItsKeepOpenTimeIsClosedAndOpenedAgainByTheNextRecording) {
    PortAudioCapture capture(kJackCapture, std::chrono::milliseconds(50));
    RecordingBuffer sink(kRecognitionRate * 60);
    std::string error;
    ASSERT_TRUE(capture.Begin(&sink, &error)) << error;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.size() > 0; }, std::chrono::seconds(60)));
    capture.End();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !capture.stream_open(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(capture.Begin(&sink, &error)) << error;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.size() > 0; }, std::chrono::seconds(60)));
    capture.End();
    EXPECT_EQ(capture.streams_opened(), 2);
}

}  // namespace
}  // namespace speech
