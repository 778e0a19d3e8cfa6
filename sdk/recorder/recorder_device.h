#pragma once
// The recording device: two 100 ms buffers lent to a waveform-input device, each copied into
// the block queue when it comes back and lent again at once, so that the device is never
// long without a free buffer.
//
// Threads: Prepare, Open and Close run on the caller's threads and on the record thread
// (Open and Close under the device lock). OnWaveIn runs on the wave device's own thread; it
// never takes that lock, since Close waits for that thread with the lock held, and it never
// calls the caller's callbacks: it only queues what happened (the opening, each block, the
// closing) for the record thread, which reports it. So the device's thread never waits for
// anything the caller holds, and Close may be called from anywhere, inside a callback too.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/wave_in.h"
#include "sdk/common/vu_event.h"
#include "sdk/common/vu_thread_mutex.h"
#include "sdk/recorder/block_queue.h"
#include "sdk/recorder/recorder_config.h"

namespace kwo {

class _tarvo_recorder_device : public parlomo::WaveInListener {
public:
    _tarvo_recorder_device(parlomo::WaveInSystem& system, BlockQueue& queue);
    ~_tarvo_recorder_device() override;
    _tarvo_recorder_device(const _tarvo_recorder_device&) = delete;
    _tarvo_recorder_device& operator=(const _tarvo_recorder_device&) = delete;

    bool Init();
    // Takes the format and the device id from a start text; false for a text that does not
    // parse or an audio format other than the two supported.
    bool Prepare(const char* config);
    bool Open();
    // Returns once the device's thread has ended, its last block and its close queued.
    // False when the device was not open.
    bool Close();

    // Set once the device reported its close (and before the first Open).
    bool closed() const { return closed_.load(); }
    int device_id() const { return device_id_; }
    const DeviceSettings& settings() const { return settings_; }

    void OnWaveIn(parlomo::WaveInMessage message, parlomo::WaveBuffer* buffer) override;

private:
    static constexpr std::uint32_t kDataBytes = 6400;

    bool RecordVoiceData(parlomo::WaveBuffer* buffer);

    parlomo::WaveInSystem& system_;
    BlockQueue& queue_;

    int device_id_ = parlomo::kWaveMapper;
    DeviceSettings settings_;
    std::unique_ptr<parlomo::WaveInDevice> handle_;
    // The open device as the listener sees it: set before recording starts, cleared only
    // after the device's thread has ended.
    std::atomic<parlomo::WaveInDevice*> active_{nullptr};
    parlomo::WaveBuffer headers_[2];
    char data_[kDataBytes] = {};
    CVuThreadMutex lock_;
    std::atomic<bool> open_{false};
    std::atomic<bool> closed_{true};
};

}  // namespace kwo
