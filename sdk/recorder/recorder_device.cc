/*
 * The device's state moves in a fixed order. Prepare turns a start text into settings under the
 * device lock. Open opens the device with this object as its listener, lends both halves of data_,
 * and starts recording. OnWaveIn, on the device's thread, turns the opening, each returned buffer
 * and the close into queue entries, and RecordVoiceData copies each buffer and lends it back.
 * Three flags are shared without the lock: open_ gates the listener's use of the device, active_
 * hands it the device pointer, and closed_ tells whether the close was reported.
 */
#include "sdk/recorder/recorder_device.h"

#include "sdk/recorder/recorder_log.h"

namespace kwo {

namespace {
constexpr const char* kInit = "_tarvo_recorder_device::Init";
constexpr const char* kPrepare = "_tarvo_recorder_device::Prepare";
constexpr const char* kOpen = "_tarvo_recorder_device::Open";
constexpr const char* kClose = "_tarvo_recorder_device::Close";
constexpr const char* kRecordVoiceData = "_tarvo_recorder_device::RecordVoiceData";
}  // namespace

_tarvo_recorder_device::_tarvo_recorder_device(parlomo::WaveInSystem& system, BlockQueue& queue)
    : system_(system), queue_(queue) {}

// Close does nothing and returns false when the device is not open.
_tarvo_recorder_device::~_tarvo_recorder_device() { Close(); }

// There is nothing to set up, so Init always succeeds.
bool _tarvo_recorder_device::Init() {
    ScopedEnterLeave trace(kTagRecorder, kInit);
    return true;
}

bool _tarvo_recorder_device::Prepare(const char* config) {
    ScopedEnterLeave trace(kTagRecorder, kPrepare);
    ConfigMap map;
    if (!ParseConfig(config, &map)) {
        KWO_LOG(kLogError, "[%s][%s] Invalid Config [%s]", kTagRecorder, kPrepare,
                config ? config : "");
        return false;
    }
    // A missing format is only logged, and ReadDeviceSettings then applies the 16 kHz default.
    if (FindConfigValue(map, "audioformat") == nullptr) {
        RecorderLog(kLogInfo, kPrepare, "no audioformat, use pcm16k16bit");
    }
    DeviceSettings read;
    // ReadDeviceSettings fails only for a present, non-empty format, so the lookup in the log line
    // below never yields null.
    if (ReadDeviceSettings(map, &read) != DeviceSettingsError::kNone) {
        KWO_LOG(kLogError, "[%s][%s] audioformat [%s] not support", kTagRecorder, kPrepare,
                FindConfigValue(map, "audioformat")->c_str());
        return false;
    }
    // The settings are written under the lock that Open reads them under, so Open never sees half
    // an update.
    CVuAutoLock lock(lock_);
    settings_ = read;
    device_id_ = read.device_id;
    return true;
}

bool _tarvo_recorder_device::Open() {
    ScopedEnterLeave trace(kTagRecorder, kOpen);
    CVuAutoLock lock(lock_);
    parlomo::WaveFormat format;
    format.samples_per_sec = settings_.samples_per_sec;
    format.channels = 1;
    format.bits_per_sample = 16;
    // Cleared before opening: a short source may end, and report it, before Open returns.
    closed_.store(false);
    std::unique_ptr<parlomo::WaveInDevice> device;
    int rc = system_.Open(device_id_, format, this, &device);
    if (rc != parlomo::kWaveInOk || !device) {
        KWO_LOG(kLogError, "[%s][%s] waveInOpen Ret: %d (%s)", kTagRecorder, kOpen, rc,
                system_.LastError().c_str());
        closed_.store(true);
        return false;
    }
    // The halves sit back to back in the 6400-byte data_. At 16 kHz they hold 3200 bytes each, at
    // 0 and 3200; at 8 kHz, 1600 each, at 0 and 1600. `user` holds the buffer's index.
    for (int i = 0; i < 2; ++i) {
        headers_[i] = parlomo::WaveBuffer{};
        headers_[i].data = data_ + i * settings_.buffer_bytes;
        headers_[i].length = settings_.buffer_bytes;
        headers_[i].user = static_cast<std::uintptr_t>(i);
    }
    active_.store(device.get());
    // Open before the first buffer can come back, so that none is dropped however late this
    // thread runs again after Start.
    open_.store(true);
    rc = parlomo::kWaveInOk;
    // The loop stops at the first failing call, whether it is a prepare or an add.
    for (int i = 0; i < 2 && rc == parlomo::kWaveInOk; ++i) {
        rc = device->Prepare(&headers_[i]);
        if (rc == parlomo::kWaveInOk) rc = device->AddBuffer(&headers_[i]);
    }
    if (rc == parlomo::kWaveInOk) rc = device->Start();
    if (rc != parlomo::kWaveInOk) {
        KWO_LOG(kLogError, "[%s][%s] waveInStart Ret: %d", kTagRecorder, kOpen, rc);
        // open_ is cleared before Reset, so that buffers coming back are not lent again.
        open_.store(false);
        device->Reset();
        device->Close();
        device.reset();
        active_.store(nullptr);
        closed_.store(true);
        return false;
    }
    // handle_ is set only on success, and only through it does Close stop the device.
    handle_ = std::move(device);
    return true;
}

bool _tarvo_recorder_device::Close() {
    ScopedEnterLeave trace(kTagRecorder, kClose);
    CVuAutoLock lock(lock_);
    // The exchange lets only one Close act. It also clears open_ before Stop, so buffers that come
    // back after this point are neither queued nor lent again.
    if (!open_.exchange(false)) return false;
    if (handle_) {
        RecorderLog(kLogTrace, kClose, "begin call api close device");
        handle_->Stop();
        handle_->Reset();
        RecorderLog(kLogTrace, kClose, "end reset and start close");
        // Close returns once every buffer given back has reached the listener and the close
        // was reported, so no wait for the driver is needed here.
        int rc = handle_->Close();
        if (rc != parlomo::kWaveInOk) {
            KWO_LOG(kLogError, "[%s][%s] waveInClose Ret: %d", kTagRecorder, kClose, rc);
        }
        handle_.reset();
        active_.store(nullptr);
        RecorderLog(kLogTrace, kClose, "end call api close device");
    }
    return true;
}

bool _tarvo_recorder_device::RecordVoiceData(parlomo::WaveBuffer* buffer) {
    ScopedEnterLeave trace(kTagRecorder, kRecordVoiceData);
    parlomo::WaveInDevice* device = active_.load();
    // Both are read without the lock, which Close holds while it waits for this thread.
    if (!open_.load() || device == nullptr) return false;
    device->Unprepare(buffer);
    // A buffer that comes back empty queues nothing but is still lent again. A failed push loses
    // only that block, and recording goes on.
    if (buffer->bytes_recorded > 0 && !queue_.Push(buffer->data, buffer->bytes_recorded)) {
        RecorderLog(kLogError, kRecordVoiceData, "no memory for a recorded block");
    }
    buffer->bytes_recorded = 0;
    device->Prepare(buffer);
    // Refused once the source has ended; the device then closes by itself.
    device->AddBuffer(buffer);
    return true;
}

void _tarvo_recorder_device::OnWaveIn(parlomo::WaveInMessage message,
                                      parlomo::WaveBuffer* buffer) {
    switch (message) {
        case parlomo::WaveInMessage::kOpen:
            if (!queue_.PushMark(BlockQueue::Entry::kDeviceOpened)) {
                RecorderLog(kLogError, kRecordVoiceData, "no memory to report the opening");
            }
            break;
        case parlomo::WaveInMessage::kData:
            if (buffer != nullptr && open_.load()) RecordVoiceData(buffer);
            break;
        case parlomo::WaveInMessage::kClose:
            // closed_ is set before the mark is queued, so a thread that reads the mark finds
            // closed() already true.
            closed_.store(true);
            if (!queue_.PushMark(BlockQueue::Entry::kDeviceClosed)) {
                RecorderLog(kLogError, kRecordVoiceData, "no memory to report the close");
            }
            break;
    }
}

}  // namespace kwo
