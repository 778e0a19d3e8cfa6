// The device that plays a WAVE file, opened as the program opens it: through
// MakeWaveInSystem with the variable pointing at a file the test wrote. The file plays in
// real time, so the files are short and every wait is on a message, never on the clock.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "platform/tests/wave_in_test_support.h"
#include "platform/wave_in.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

using wave_in_test::BytesToSamples;
using wave_in_test::Concatenated;
using wave_in_test::Heard;
using wave_in_test::LentBuffers;
using wave_in_test::RecordingListener;
using wave_in_test::SampleBytes;
using wave_in_test::Sequence;
using wave_in_test::WriteWav;

constexpr char kVariable[] = "PARLOMO_TEST_WAVE_IN_FILE";

// Samples that tell their place: no two neighbours alike, and a lost or repeated stretch
// shows.
std::vector<std::int16_t> Numbered(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(static_cast<int>(i % 30000) - 15000);
    return samples;
}

class WavDevice : public ::testing::Test {
protected:
    std::filesystem::path Write(std::uint32_t rate, std::uint16_t channels, const std::vector<std::int16_t>& samples) {
        std::filesystem::path path = dir_ / "input.wav";
        WriteWav(path, rate, channels, samples);
        return path;
    }

    // Opens device 0 on the file for `format`; the test fails when it cannot.
    std::unique_ptr<WaveInDevice> Open(const std::filesystem::path& path, const WaveFormat& format) {
        env_.emplace(kVariable, path.string());
        std::unique_ptr<WaveInDevice> device;
        int result = system_->Open(0, format, &listener_, &device);
        EXPECT_EQ(result, kWaveInOk) << system_->LastError();
        return device;
    }

    testsupport::TempDir dir_;
    std::optional<testsupport::ScopedEnv> env_;
    std::unique_ptr<WaveInSystem> system_ = MakeWaveInSystem(kVariable);
    RecordingListener listener_;
};

TEST_F(WavDevice, PlaysEveryByteOnceInOrderInBuffersOfTheAskedSize) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t buffer_bytes;
        std::size_t samples;
    };
    const Case cases[] = {
        {16000, 3200, 8000},  // the recorder library's 100 ms buffers, 0.5 s
        {8000, 1600, 3200},   // its 8 kHz ones, 0.4 s
        {16000, 999, 4800},   // odd sizes split samples between buffers, 0.3 s
        {16000, 3200, 6400},  // a file that ends on a buffer boundary, 0.4 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz into " + std::to_string(c.buffer_bytes) + "-byte buffers");
        RecordingListener listener;
        std::vector<std::int16_t> samples = Numbered(c.samples);
        const std::string expected = SampleBytes(samples);
        WriteWav(dir_ / "input.wav", c.rate, 1, samples);
        testsupport::ScopedEnv env(kVariable, (dir_ / "input.wav").string());
        std::unique_ptr<WaveInDevice> device;
        ASSERT_EQ(system_->Open(0, WaveFormat{c.rate, 1, 16}, &listener, &device), kWaveInOk) << system_->LastError();
        // Room for the whole file and two more, so that nothing is lost however late the
        // test's threads run.
        LentBuffers buffers(expected.size() / c.buffer_bytes + 2, c.buffer_bytes);
        ASSERT_TRUE(buffers.AddAll(device.get()));
        ASSERT_EQ(device->Start(), kWaveInOk);
        ASSERT_TRUE(listener.WaitForClose());

        std::vector<Heard> heard = listener.heard();
        ASSERT_EQ(RecordingListener::DataCount(heard), buffers.size()) << Sequence(heard);
        EXPECT_EQ(heard.front().message, WaveInMessage::kOpen);
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            const Heard& h = heard[1 + i];
            ASSERT_EQ(h.buffer, buffers[i]) << "buffers come back in the order they were queued";
            std::size_t at = std::min(expected.size(), i * c.buffer_bytes);
            EXPECT_EQ(h.bytes, expected.substr(at, c.buffer_bytes)) << "buffer " << i;
            EXPECT_EQ(h.flags & (kWaveBufferDone | kWaveBufferInQueue | kWaveBufferPrepared),
                      kWaveBufferDone | kWaveBufferPrepared);
        }
        EXPECT_EQ(Concatenated(heard), expected);

        // The source has ended: the device takes nothing more, and ends quietly.
        EXPECT_EQ(device->AddBuffer(buffers[0]), kWaveInInvalidHandle);
        EXPECT_EQ(device->Start(), kWaveInInvalidHandle);
        EXPECT_EQ(device->Stop(), kWaveInOk);
        EXPECT_EQ(device->Reset(), kWaveInOk);
        EXPECT_EQ(device->Close(), kWaveInOk);
        EXPECT_EQ(device->Close(), kWaveInOk);
        EXPECT_EQ(device->Unprepare(buffers[0]), kWaveInOk);
        device.reset();
        EXPECT_EQ(Sequence(listener.heard()), Sequence(heard)) << "nothing is told after kClose";
    }
}

TEST_F(WavDevice, ConvertsTheFileToTheAskedFormat) {
    // Even values, so that the midpoints of an upsampling are whole; v fits twice in 16 bits.
    std::vector<std::int16_t> v(4000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int16_t>(2 * ((i * 37) % 9000) - 9000);
    std::vector<std::int16_t> stereo;  // left v + d, right v - d: their mean is v
    for (std::size_t i = 0; i < v.size(); ++i) {
        int d = static_cast<int>((i * 53) % 4000) - 2000;
        stereo.push_back(static_cast<std::int16_t>(v[i] + d));
        stereo.push_back(static_cast<std::int16_t>(v[i] - d));
    }
    std::vector<std::int16_t> every_other, doubled_rate, two_channels;
    for (std::size_t i = 0; i < v.size(); i += 2) every_other.push_back(v[i]);
    for (std::size_t i = 0; i < v.size(); ++i) {
        doubled_rate.push_back(v[i]);
        doubled_rate.push_back(static_cast<std::int16_t>(i + 1 < v.size() ? (v[i] + v[i + 1]) / 2 : v[i]));
        two_channels.push_back(v[i]);
        two_channels.push_back(v[i]);
    }
    struct Case {
        const char* name;
        std::uint32_t file_rate;
        std::uint16_t file_channels;
        std::vector<std::int16_t> file;
        WaveFormat asked;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {"stereo 16 kHz to mono 8 kHz", 16000, 2, stereo, WaveFormat{8000, 1, 16}, every_other},
        {"mono 8 kHz to mono 16 kHz", 8000, 1, v, WaveFormat{16000, 1, 16}, doubled_rate},
        {"mono 16 kHz to stereo 16 kHz", 16000, 1, v, WaveFormat{16000, 2, 16}, two_channels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        WriteWav(dir_ / "input.wav", c.file_rate, c.file_channels, c.file);
        testsupport::ScopedEnv env(kVariable, (dir_ / "input.wav").string());
        std::unique_ptr<WaveInDevice> device;
        ASSERT_EQ(system_->Open(kWaveMapper, c.asked, &listener, &device), kWaveInOk) << system_->LastError();
        LentBuffers buffers(c.expected.size() * 2 / 3200 + 2, 3200);
        ASSERT_TRUE(buffers.AddAll(device.get()));
        ASSERT_EQ(device->Start(), kWaveInOk);
        ASSERT_TRUE(listener.WaitForClose());
        EXPECT_EQ(BytesToSamples(Concatenated(listener.heard())), c.expected);
    }
}

TEST_F(WavDevice, TheFileWaitsForItsFirstBufferHoweverLateItComes) {
    std::vector<std::int16_t> samples = Numbered(4800);  // 0.3 s
    std::unique_ptr<WaveInDevice> device = Open(Write(16000, 1, samples), WaveFormat{16000, 1, 16});
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Start(), kWaveInOk);
    // Not a synchronisation: a device that played without a buffer would lose this much of
    // the file, one that waits loses nothing however long the pause is.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    LentBuffers buffers(4, 3200);
    ASSERT_TRUE(buffers.AddAll(device.get()));
    ASSERT_TRUE(listener_.WaitForClose());
    EXPECT_EQ(Concatenated(listener_.heard()), SampleBytes(samples));
}

TEST_F(WavDevice, StopGivesBackThePartlyFilledBufferAndStartGoesOnWhereItStopped) {
    std::vector<std::int16_t> samples = Numbered(9600);  // 0.6 s
    const std::string expected = SampleBytes(samples);
    std::unique_ptr<WaveInDevice> device = Open(Write(16000, 1, samples), WaveFormat{16000, 1, 16});
    ASSERT_TRUE(device);
    // Each stop may give back one partly filled buffer: room for the file and for those.
    LentBuffers buffers(expected.size() / 3200 + 4, 3200);
    ASSERT_TRUE(buffers.AddAll(device.get()));
    EXPECT_EQ(device->Stop(), kWaveInOk) << "stopping a device that was not started changes nothing";
    ASSERT_EQ(device->Start(), kWaveInOk);
    ASSERT_EQ(device->Start(), kWaveInOk) << "starting twice is harmless";
    for (std::size_t round = 1; round <= 2; ++round) {
        ASSERT_TRUE(listener_.WaitForData(round * 2));
        ASSERT_EQ(device->Stop(), kWaveInOk);
        int started = device->Start();
        // Only a test thread held up for most of the file sees it end first.
        if (started == kWaveInInvalidHandle) break;
        ASSERT_EQ(started, kWaveInOk);
    }
    ASSERT_TRUE(listener_.WaitForClose());

    std::vector<Heard> heard = listener_.heard();
    EXPECT_EQ(Concatenated(heard), expected) << "nothing lost or repeated across Stop and Start";
    std::size_t partly_filled = 0;
    for (const Heard& h : heard)
        if (h.message == WaveInMessage::kData && !h.bytes.empty() && h.bytes.size() < 3200) ++partly_filled;
    EXPECT_LE(partly_filled, 3u) << "one per Stop and one at the end at most";
    EXPECT_EQ(device->Close(), kWaveInOk);
}

TEST_F(WavDevice, CloseWaitsForResetToGiveBackEveryBuffer) {
    // Ten seconds that the buffers could hold eight of: the device is still recording when
    // the test closes and resets it, unless the test is held up for seconds.
    std::vector<std::int16_t> samples = Numbered(160000);
    const std::string file = SampleBytes(samples);
    std::unique_ptr<WaveInDevice> device = Open(Write(16000, 1, samples), WaveFormat{16000, 1, 16});
    ASSERT_TRUE(device);
    // An odd size: no whole number of samples fills the first buffer, so the write that
    // fills it leaves the rest of a sample in the next one, before the listener hears of it.
    LentBuffers first(1, 3001), others(3, 80000);
    ASSERT_TRUE(first.AddAll(device.get()));
    ASSERT_TRUE(others.AddAll(device.get()));
    EXPECT_EQ(device->Close(), kWaveInStillPlaying) << "queued, not started";
    ASSERT_EQ(device->Start(), kWaveInOk);
    ASSERT_TRUE(listener_.WaitForData(1));
    EXPECT_EQ(device->Close(), kWaveInStillPlaying) << "queued and recording";
    EXPECT_EQ(device->Unprepare(others[2]), kWaveInStillPlaying);

    ASSERT_EQ(device->Reset(), kWaveInOk);
    ASSERT_EQ(device->Close(), kWaveInOk);
    // Close returned only after every buffer and then kClose had reached the listener.
    std::vector<Heard> heard = listener_.heard();
    ASSERT_EQ(Sequence(heard), "O D D D D C");
    EXPECT_EQ(heard[1].bytes, file.substr(0, 3001));
    EXPECT_EQ(heard[2].buffer, others[0]);
    EXPECT_GT(heard[2].bytes.size(), 0u) << "the partly filled buffer comes back with its bytes";
    EXPECT_LT(heard[2].bytes.size(), 80000u);
    EXPECT_EQ(heard[2].bytes, file.substr(3001, heard[2].bytes.size()));
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(heard[2 + i].buffer, others[i]);
        EXPECT_TRUE(heard[2 + i].bytes.empty()) << "the buffers behind it come back empty";
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(WaveBufferFlags(others[i]) & (kWaveBufferDone | kWaveBufferInQueue), kWaveBufferDone);
        EXPECT_EQ(device->Unprepare(others[i]), kWaveInOk);
    }
}

TEST_F(WavDevice, TheListenerQueuesItsBuffersAgain) {
    std::vector<std::int16_t> samples(8000);  // 0.5 s whose samples are their own index
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    std::unique_ptr<WaveInDevice> device = Open(Write(16000, 1, samples), WaveFormat{16000, 1, 16});
    ASSERT_TRUE(device);
    listener_.RequeueInto(device.get());
    LentBuffers buffers(2, 1600);  // 50 ms each: ten rounds through the listener
    ASSERT_TRUE(buffers.AddAll(device.get()));
    ASSERT_EQ(device->Start(), kWaveInOk);
    ASSERT_TRUE(listener_.WaitForClose());
    ASSERT_EQ(device->Close(), kWaveInOk);

    std::vector<Heard> heard = listener_.heard();
    ASSERT_GE(RecordingListener::DataCount(heard), 2u);
    for (const Heard& h : heard) {
        if (h.buffer) {
            EXPECT_TRUE(h.buffer == buffers[0] || h.buffer == buffers[1]);
        }
    }
    // A listener held up may lose audio, as with a real device, but never reorders or
    // repeats it.
    std::vector<std::int16_t> recorded = BytesToSamples(Concatenated(heard));
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.front(), 0);
    for (std::size_t i = 1; i < recorded.size(); ++i) ASSERT_LT(recorded[i - 1], recorded[i]) << "at " << i;
    // Queued again until the end, refused after it.
    std::vector<int> results = listener_.requeue_results();
    bool ended = false;
    for (int r : results) {
        if (r == kWaveInInvalidHandle) ended = true;
        EXPECT_EQ(r, ended ? kWaveInInvalidHandle : kWaveInOk);
    }
}

TEST_F(WavDevice, OpenFailsWithTheCause) {
    std::filesystem::path good = dir_ / "good.wav", garbage = dir_ / "garbage.wav", eight = dir_ / "eight.wav";
    WriteWav(good, 16000, 1, Numbered(1600));
    testsupport::WriteFile(garbage, "this is not a sound file at all");
    {
        std::string bytes = testsupport::ReadFile(good);
        bytes[34] = 8;  // bits per sample in the format chunk
        testsupport::WriteFile(eight, bytes);
    }
    struct Case {
        std::filesystem::path file;
        int device_id;
        WaveFormat format;
        int expected;
        std::string cause;  // a part of LastError
    };
    const WaveFormat speech{16000, 1, 16};
    const Case cases[] = {
        {dir_ / "missing.wav", 0, speech, kWaveInNoDriver, "missing.wav"},
        {garbage, 0, speech, kWaveInNoDriver, "not a RIFF WAVE file"},
        {eight, kWaveMapper, speech, kWaveInNoDriver, "not 16-bit samples"},
        {good, 1, speech, kWaveInBadDeviceId, "no input device 1"},
        {good, -2, speech, kWaveInBadDeviceId, "no input device -2"},
        {good, 0, WaveFormat{16000, 1, 8}, kWaveInBadFormat, "16-bit"},
        {good, 0, WaveFormat{16000, 0, 16}, kWaveInBadFormat, "0 channels"},
        {good, 0, WaveFormat{0, 1, 16}, kWaveInBadFormat, "0 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " as device " + std::to_string(c.device_id));
        testsupport::ScopedEnv env(kVariable, c.file.string());
        EXPECT_EQ(system_->DeviceCount(), 1u);
        std::unique_ptr<WaveInDevice> device;
        EXPECT_EQ(system_->Open(c.device_id, c.format, &listener_, &device), c.expected);
        EXPECT_FALSE(device);
        EXPECT_NE(system_->LastError().find(c.cause), std::string::npos) << system_->LastError();
    }
    EXPECT_TRUE(listener_.heard().empty()) << "a device that did not open tells nothing";
}

TEST_F(WavDevice, RefusesBuffersItCannotUse) {
    std::unique_ptr<WaveInDevice> device = Open(Write(16000, 1, Numbered(1600)), WaveFormat{16000, 1, 16});
    ASSERT_TRUE(device);
    char byte = 0;
    WaveBuffer no_data{nullptr, 100}, empty{&byte, 0}, unprepared{&byte, 1}, twice{&byte, 1};
    struct Case {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    const Case cases[] = {
        {"Prepare of no buffer", [&] { return device->Prepare(nullptr); }, kWaveInInvalidParam},
        {"Prepare of no data", [&] { return device->Prepare(&no_data); }, kWaveInInvalidParam},
        {"Prepare of no length", [&] { return device->Prepare(&empty); }, kWaveInInvalidParam},
        {"AddBuffer of no buffer", [&] { return device->AddBuffer(nullptr); }, kWaveInInvalidParam},
        {"AddBuffer unprepared", [&] { return device->AddBuffer(&unprepared); }, kWaveInUnprepared},
        {"Prepare", [&] { return device->Prepare(&twice); }, kWaveInOk},
        {"AddBuffer", [&] { return device->AddBuffer(&twice); }, kWaveInOk},
        {"AddBuffer of a queued buffer", [&] { return device->AddBuffer(&twice); }, kWaveInStillPlaying},
        {"Unprepare of a queued buffer", [&] { return device->Unprepare(&twice); }, kWaveInStillPlaying},
        {"Reset before Start", [&] { return device->Reset(); }, kWaveInOk},
        {"Unprepare after Reset", [&] { return device->Unprepare(&twice); }, kWaveInOk},
        {"AddBuffer after Unprepare", [&] { return device->AddBuffer(&twice); }, kWaveInUnprepared},
        {"Close", [&] { return device->Close(); }, kWaveInOk},
        {"AddBuffer after Close", [&] { return device->AddBuffer(&twice); }, kWaveInInvalidHandle},
        {"Start after Close", [&] { return device->Start(); }, kWaveInInvalidHandle},
        {"Stop after Close", [&] { return device->Stop(); }, kWaveInInvalidHandle},
        {"Reset after Close", [&] { return device->Reset(); }, kWaveInInvalidHandle},
        {"Close after Close", [&] { return device->Close(); }, kWaveInInvalidHandle},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    ASSERT_EQ(Sequence(listener_.heard()), "O D C");
    EXPECT_TRUE(listener_.heard()[1].bytes.empty());
}

TEST_F(WavDevice, DestroyingTheDeviceGivesBackItsBuffersAndCloses) {
    std::unique_ptr<WaveInDevice> device = Open(Write(16000, 1, Numbered(16000)), WaveFormat{16000, 1, 16});
    ASSERT_TRUE(device);
    LentBuffers buffers(3, 3200);
    ASSERT_TRUE(buffers.AddAll(device.get()));
    ASSERT_EQ(device->Start(), kWaveInOk);
    ASSERT_TRUE(listener_.WaitForData(1));
    device.reset();
    std::vector<Heard> heard = listener_.heard();
    ASSERT_EQ(Sequence(heard), "O D D D C");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heard[1 + i].buffer, buffers[i]);
        EXPECT_EQ(WaveBufferFlags(buffers[i]) & kWaveBufferInQueue, 0u);
    }
}

}  // namespace
}  // namespace parlomo
