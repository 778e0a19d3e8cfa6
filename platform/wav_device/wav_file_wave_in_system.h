#pragma once
// One input device (id 0, or the default) that plays a WAVE file in real time, converted
// to the format it is opened for, and at the file's end gives back its buffers and
// reports kClose like a device that went away.
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/wave_in.h"

namespace parlomo {

class WavFileWaveInSystem final : public WaveInSystem {
public:
    // The file is read at each Open.
    explicit WavFileWaveInSystem(std::filesystem::path path);

    std::uint32_t DeviceCount() override { return 1; }
    // kWaveInBadDeviceId for ids other than 0 and kWaveMapper; kWaveInBadFormat for other
    // than 16-bit samples or for no channels or rate; kWaveInNoDriver when the file cannot
    // be read as 16-bit PCM.
    int Open(int device_id, const WaveFormat& format, WaveInListener* listener,
             std::unique_ptr<WaveInDevice>* device) override;
    std::string LastError() const override;

private:
    int Fail(int result, std::string cause);

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::string last_error_;
};

}  // namespace parlomo
