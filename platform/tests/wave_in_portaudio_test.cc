// The capture devices through PortAudio. The machine may have no sound card at all, so
// every expectation follows from what the device count says.
#include <gtest/gtest.h>

#include "platform/tests/wave_in_test_support.h"
#include "platform/wave_in.h"
#include "tests/support/scoped_env.h"

namespace parlomo {
namespace {

using wave_in_test::LentBuffers;
using wave_in_test::RecordingListener;
using wave_in_test::Sequence;

constexpr char kVariable[] = "PARLOMO_TEST_WAVE_IN_UNSET";

TEST(PortAudioWaveIn, RefusesDevicesOutOfRange) {
    testsupport::ScopedEnv unset(kVariable, std::nullopt);
    std::unique_ptr<WaveInSystem> system = MakeWaveInSystem(kVariable);
    const int count = static_cast<int>(system->DeviceCount());
    RecordingListener listener;
    for (int id : {count, count + 5, -2, -100}) {
        std::unique_ptr<WaveInDevice> device;
        EXPECT_EQ(system->Open(id, WaveFormat{}, &listener, &device), kWaveInBadDeviceId) << "device " << id;
        EXPECT_FALSE(device);
        EXPECT_FALSE(system->LastError().empty());
    }
    // Without a variable at all, the same devices.
    EXPECT_EQ(MakeWaveInSystem(nullptr)->DeviceCount(), static_cast<std::uint32_t>(count));
    EXPECT_TRUE(listener.heard().empty());
}

TEST(PortAudioWaveIn, TheFirstDeviceRecordsOrRefusesWithACause) {
    testsupport::ScopedEnv unset(kVariable, std::nullopt);
    std::unique_ptr<WaveInSystem> system = MakeWaveInSystem(kVariable);
    RecordingListener listener;
    std::unique_ptr<WaveInDevice> device;
    if (system->DeviceCount() == 0) {
        EXPECT_EQ(system->Open(0, WaveFormat{}, &listener, &device), kWaveInBadDeviceId);
        EXPECT_FALSE(device);
        return;
    }
    EXPECT_EQ(system->Open(0, WaveFormat{16000, 1, 24}, &listener, &device), kWaveInBadFormat);
    EXPECT_FALSE(device);
    int result = system->Open(0, WaveFormat{16000, 1, 16}, &listener, &device);
    if (result != kWaveInOk) {
        // A card that cannot record speech's format, or one that is busy.
        EXPECT_TRUE(result == kWaveInBadFormat || result == kWaveInAllocated || result == kWaveInError) << result;
        EXPECT_FALSE(system->LastError().empty());
        return;
    }
    LentBuffers buffers(2, 3200);
    ASSERT_TRUE(buffers.AddAll(device.get()));
    ASSERT_EQ(device->Start(), kWaveInOk);
    ASSERT_EQ(device->Reset(), kWaveInOk);
    ASSERT_EQ(device->Close(), kWaveInOk);
    EXPECT_EQ(Sequence(listener.heard()), "O D D C");
}

}  // namespace
}  // namespace parlomo
