// The PortAudio capture source on a real PortAudio device: ALSA's "null" capture device, named
// in a private HOME's .asoundrc, so that the suite runs on machines without a sound card. That
// device delivers silence as fast as it is read, which fills a recording at once and so also
// drives the "full recording stops the stream" path.
#include "outside/speech_service/portaudio_capture.h"

#include <gtest/gtest.h>

#include <memory>

#include "outside/speech_recognizer/resample.h"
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
    // No sound server is started for the suite: the JACK client must not try to start one.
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

}  // namespace
}  // namespace speech
