/*
 * Chooses the backend anew at each call: the WAVE-file device while the named environment variable
 * holds a path, otherwise the PortAudio capture devices. Open passes straight through to the
 * chosen backend, and on failure the backend's LastError is copied under mutex_ so it can be read
 * from any thread.
 */
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/portaudio/portaudio_wave_in_system.h"
#include "platform/wav_device/wav_file_wave_in_system.h"
#include "platform/wave_in.h"

namespace parlomo {
namespace {

// Looks at the variable at every call, so that a test or a demonstration can point the
// program at a file after it started; the capture devices otherwise.
class ChosenWaveInSystem final : public WaveInSystem {
public:
    // A null name is stored as an empty one, which WavPath treats as never naming a file.
    explicit ChosenWaveInSystem(const char* wav_variable) : wav_variable_(wav_variable ? wav_variable : "") {}

    std::uint32_t DeviceCount() override {
        // While a file is named it is the only device, with id 0, and the capture devices are not
        // counted.
        if (!WavPath().empty()) return 1;
        return capture_.DeviceCount();
    }

    int Open(int device_id, const WaveFormat& format, WaveInListener* listener,
             std::unique_ptr<WaveInDevice>* device) override {
        std::string path = WavPath();
        if (path.empty()) return Remember(capture_.Open(device_id, format, listener, device), capture_);
        // The file system is built for this Open only, from the path read just now.
        WavFileWaveInSystem file(path);
        return Remember(file.Open(device_id, format, listener, device), file);
    }

    std::string LastError() const override {
        std::lock_guard lock(mutex_);
        return last_error_;
    }

private:
    std::string WavPath() const {
        if (wav_variable_.empty()) return {};
        const char* value = std::getenv(wav_variable_.c_str());
        // A variable that is set but empty counts as unset.
        return value ? value : "";
    }

    int Remember(int result, const WaveInSystem& from) {
        // Only a failure replaces the stored cause.
        if (result != kWaveInOk) {
            std::lock_guard lock(mutex_);
            last_error_ = from.LastError();
        }
        return result;
    }

    const std::string wav_variable_;
    PortAudioWaveInSystem capture_;
    mutable std::mutex mutex_;
    std::string last_error_;
};

}  // namespace

std::unique_ptr<WaveInSystem> MakeWaveInSystem(const char* wav_variable) {
    return std::make_unique<ChosenWaveInSystem>(wav_variable);
}

}  // namespace parlomo
