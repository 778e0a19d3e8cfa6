#pragma once
// The machine's capture devices through PortAudio. Ids are the input-capable devices in
// PortAudio's order; kWaveMapper is its default input. PortAudio is started once, at the
// first call that needs it, and stopped when the system and every device it opened are
// gone.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave_in.h"

namespace parlomo {

class PortAudioLibrary;

class PortAudioWaveInSystem final : public WaveInSystem {
public:
    PortAudioWaveInSystem();
    ~PortAudioWaveInSystem() override;

    // 0 when PortAudio could not be started.
    std::uint32_t DeviceCount() override;
    // kWaveInNoDriver when PortAudio could not be started, kWaveInBadDeviceId for an id
    // out of range (or no default input), kWaveInBadFormat for a format the device
    // refuses, kWaveInAllocated when it is busy.
    int Open(int device_id, const WaveFormat& format, WaveInListener* listener,
             std::unique_ptr<WaveInDevice>* device) override;
    std::string LastError() const override;

private:
    // The library, started on the first call; null (with the cause) when it cannot start.
    std::shared_ptr<PortAudioLibrary> Library();
    int Fail(int result, std::string cause);

    mutable std::mutex mutex_;
    bool tried_ = false;
    std::shared_ptr<PortAudioLibrary> library_;
    std::string start_error_;
    std::string last_error_;
};

}  // namespace parlomo
