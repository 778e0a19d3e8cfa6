// A whole dictation through the real parts: the msc library stand-in loaded from the program
// folder by name, the program's sound input playing a spoken WAVE file as the microphone,
// and the words arriving readable at the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "app/recognition/msc_dictation/cloud_dictation.h"
#include "app/recognition/msc_dictation/msc_library.h"
#include "app/recognition/msc_dictation/tests/log_capture.h"
#include "app/recognition/msc_dictation/tests/test_dictation_rig.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

constexpr char kVariable[] = "PARLOMO_CAPTURE_WAV";

std::string Le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string WavFile(const sdktest::Pcm& pcm) {
    std::string data(sdktest::Bytes(pcm), sdktest::ByteCount(pcm));
    return "RIFF" + Le32(36 + data.size()) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(16000) +
           Le32(32000) + Le16(2) + Le16(16) + "data" + Le32(data.size()) + data;
}

// The program's sound input, passed through, telling when the file's device has ended.
class WatchedWaveIn : public WaveInSystem, private WaveInListener {
public:
    explicit WatchedWaveIn(std::unique_ptr<WaveInSystem> inner) : inner_(std::move(inner)) {}

    std::uint32_t DeviceCount() override { return inner_->DeviceCount(); }
    int Open(int device_id, const WaveFormat& format, WaveInListener* listener,
             std::unique_ptr<WaveInDevice>* device) override {
        listener_ = listener;
        return inner_->Open(device_id, format, this, device);
    }
    std::string LastError() const override { return inner_->LastError(); }

    // Waits up to two minutes for the end of the file.
    bool WaitForEnd() {
        std::unique_lock lock(mutex_);
        return ended_cv_.wait_for(lock, std::chrono::minutes(2), [this] { return ended_; });
    }

private:
    void OnWaveIn(WaveInMessage message, WaveBuffer* buffer) override {
        listener_->OnWaveIn(message, buffer);
        if (message != WaveInMessage::kClose) return;
        std::lock_guard lock(mutex_);
        ended_ = true;
        ended_cv_.notify_all();
    }

    std::unique_ptr<WaveInSystem> inner_;
    WaveInListener* listener_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool ended_ = false;
};

TEST(MscDictationRecognitionTest, SpokenWordsArriveReadable) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "speech.wav", WavFile(sdktest::Join({sdktest::Silence(400),
                                                                       sdktest::Speak("please call me tomorrow morning"),
                                                                       sdktest::Silence(600)})));
    ASSERT_EQ(setenv(kVariable, (dir / "speech.wav").c_str(), 1), 0);

    std::string error;
    std::unique_ptr<MscCalls> msc = LoadMscLibrary(ExecutableFolder(), &error);
    ASSERT_TRUE(msc) << error;
    WatchedWaveIn wave_in(MakeWaveInSystem(kVariable));
    testing::LogCapture log;
    testing::WaitingResultOperations results;
    testing::KeyUpReports key_ups;
    {
        CloudDictation dictation(results, [&key_ups](int code) { key_ups.Add(code); }, *msc, wave_in);
        int language_index = 24;  // en_US: entry 0 of the session parameters
        ASSERT_TRUE(dictation.Start(&language_index));
        dictation.SendCommand('r');
        ASSERT_TRUE(log.WaitFor("iat_record.cc Start Listening..."));
        ASSERT_TRUE(wave_in.WaitForEnd());
        dictation.SendCommand('s');
        EXPECT_EQ(key_ups.WaitForCount(1), std::vector<int>{0});
    }
    unsetenv(kVariable);
    std::setlocale(LC_ALL, "C");

    // The model always hears the end of this sentence (its first words vary with the
    // voice); the result comes whole, as the last piece, in the locale's UTF-8.
    std::vector<std::string> calls = results.calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string& call = calls[0];
    ASSERT_EQ(call.rfind("ansi ", 0), 0u) << call;
    ASSERT_GE(call.size(), 10u);
    EXPECT_EQ(call.substr(call.size() - 5), " last") << call;
    EXPECT_NE(call.find("tomorrow morning"), std::string::npos) << call;
}

}  // namespace
}  // namespace parlomo
