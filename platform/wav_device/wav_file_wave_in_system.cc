/*
 * A one-device wave-in system backed by a WAVE file. Open checks the id, the pointers and the
 * format, reads and converts the file, then gives QueuedWaveInDevice a factory that wraps the
 * bytes in a WavFileSource and starts its thread. Each failure is recorded through Fail for
 * LastError.
 */
#include "platform/wav_device/wav_file_wave_in_system.h"

#include <utility>
#include <vector>

#include "platform/wav_device/pcm_conversion.h"
#include "platform/wav_device/wav_file_source.h"
#include "platform/wav_file.h"
#include "platform/wave_in_queued_device.h"

namespace parlomo {
namespace {

// Writes each sample as 16-bit little-endian two's complement, low byte first: -2 becomes 0xFE,
// 0xFF.
std::vector<char> LittleEndianBytes(const std::vector<std::int16_t>& samples) {
    std::vector<char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto value = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(value >> 8);
    }
    return bytes;
}

}  // namespace

WavFileWaveInSystem::WavFileWaveInSystem(std::filesystem::path path) : path_(std::move(path)) {}

int WavFileWaveInSystem::Open(int device_id, const WaveFormat& format, WaveInListener* listener,
                              std::unique_ptr<WaveInDevice>* device) {
    if (device_id != 0 && device_id != kWaveMapper)
        return Fail(kWaveInBadDeviceId, "no input device " + std::to_string(device_id) + " (a WAVE file plays as device 0)");
    if (listener == nullptr || device == nullptr) return Fail(kWaveInInvalidParam, "no listener or no place for the device");
    if (format.bits_per_sample != 16 || format.channels == 0 || format.samples_per_sec == 0)
        return Fail(kWaveInBadFormat, "the WAVE file device records 16-bit samples only, not " +
                                          std::to_string(format.bits_per_sample) + "-bit, " +
                                          std::to_string(format.channels) + " channels at " +
                                          std::to_string(format.samples_per_sec) + " Hz");
    std::vector<char> bytes;
    // A bad_alloc from reading or converting becomes kWaveInNoMemory; other exceptions pass on.
    try {
        PcmAudio audio;
        std::string why;
        if (!ReadWavFile(path_, &audio, &why)) return Fail(kWaveInNoDriver, "cannot play a WAVE file: " + why);
        // An empty conversion is not an error. The source then has no frames and ends as soon as
        // it runs with a buffer queued.
        bytes = LittleEndianBytes(ConvertPcm(audio, format.samples_per_sec, format.channels));
    } catch (const std::bad_alloc&) {
        return Fail(kWaveInNoMemory, "no memory for " + path_.string());
    }

    std::uint32_t bytes_per_frame = 2u * format.channels;
    // The factory captures Open's locals by reference, so it is usable only while
    // QueuedWaveInDevice::Open runs. It moves bytes into the player, which leaves bytes empty
    // afterwards.
    auto make_source = [&](WaveInSink* sink, std::unique_ptr<WaveInSource>* source, std::string* error) {
        auto player = std::make_unique<WavFileSource>(sink, std::move(bytes), format.samples_per_sec, bytes_per_frame);
        if (!player->Launch()) {
            *error = "cannot start the thread that plays " + path_.string();
            return static_cast<int>(kWaveInNoMemory);
        }
        *source = std::move(player);
        return static_cast<int>(kWaveInOk);
    };
    std::string error;
    int result = QueuedWaveInDevice::Open(listener, make_source, device, &error);
    if (result != kWaveInOk) return Fail(result, error);
    return kWaveInOk;
}

std::string WavFileWaveInSystem::LastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

// Stores the cause under mutex_ and passes the code through. Success never clears it, so LastError
// keeps the latest failure.
int WavFileWaveInSystem::Fail(int result, std::string cause) {
    std::lock_guard lock(mutex_);
    last_error_ = std::move(cause);
    return result;
}

}  // namespace parlomo
