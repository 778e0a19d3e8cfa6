/*
 * Opens capture devices by mapping the caller's ids onto PortAudio indexes and handing each device
 * a queued wrapper whose source is a PortAudioStreamSource. The library is started once under
 * mutex_ and shared with every source. Each failure records its cause in last_error_ for
 * LastError.
 */
#include "platform/portaudio/portaudio_wave_in_system.h"

#include <portaudio.h>

#include "platform/portaudio/portaudio_library.h"
#include "platform/portaudio/portaudio_stream_source.h"
#include "platform/wave_in_queued_device.h"

namespace parlomo {

PortAudioWaveInSystem::PortAudioWaveInSystem() = default;
PortAudioWaveInSystem::~PortAudioWaveInSystem() = default;

std::shared_ptr<PortAudioLibrary> PortAudioWaveInSystem::Library() {
    std::lock_guard lock(mutex_);
    // tried_ makes a failed start final: later calls return null without retrying, and
    // start_error_ keeps the first cause.
    if (!tried_) {
        tried_ = true;
        library_ = PortAudioLibrary::Start(&start_error_);
    }
    return library_;
}

std::uint32_t PortAudioWaveInSystem::DeviceCount() {
    std::shared_ptr<PortAudioLibrary> library = Library();
    return library ? static_cast<std::uint32_t>(library->InputDevices().size()) : 0;
}

int PortAudioWaveInSystem::Open(int device_id, const WaveFormat& format, WaveInListener* listener,
                                std::unique_ptr<WaveInDevice>* device) {
    if (listener == nullptr || device == nullptr) return Fail(kWaveInInvalidParam, "no listener or no place for the device");
    std::shared_ptr<PortAudioLibrary> library = Library();
    if (!library) {
        std::string cause;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock because Library has already released it.
            cause = start_error_;
        }
        return Fail(kWaveInNoDriver, cause);
    }
    int index = paNoDevice;
    if (device_id == kWaveMapper) {
        index = Pa_GetDefaultInputDevice();
        // kWaveMapper asks for PortAudio's default input, which is already a PortAudio index, not
        // a position in the input list.
        if (index == paNoDevice) return Fail(kWaveInBadDeviceId, "no default input device");
    } else {
        std::vector<int> inputs = library->InputDevices();
        if (device_id < 0 || static_cast<std::size_t>(device_id) >= inputs.size())
            return Fail(kWaveInBadDeviceId, "no input device " + std::to_string(device_id) + " (there are " +
                                                std::to_string(inputs.size()) + ")");
        // Ids count only input-capable devices: with device 0 output-only and devices 1 and 2 able
        // to record, id 0 maps to index 1.
        index = inputs[static_cast<std::size_t>(device_id)];
    }
    // Each source made through this lambda receives its own share of the library.
    auto make_source = [&](WaveInSink* sink, std::unique_ptr<WaveInSource>* source, std::string* error) {
        return PortAudioStreamSource::Open(library, index, format, sink, source, error);
    };
    std::string error;
    int result = QueuedWaveInDevice::Open(listener, make_source, device, &error);
    if (result != kWaveInOk) return Fail(result, error);
    return kWaveInOk;
}

std::string PortAudioWaveInSystem::LastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

int PortAudioWaveInSystem::Fail(int result, std::string cause) {
    std::lock_guard lock(mutex_);
    last_error_ = std::move(cause);
    return result;
}

}  // namespace parlomo
