#pragma once
// A waveform-input system whose one device records nothing by itself: the test decides when
// a queued buffer comes back filled, when the buffers a reset gives back arrive, and when
// the source ends. Messages reach the listener on a thread of the device's own, in order,
// as the interface promises. Counts of the calls are kept for the assertions.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_in.h"

namespace parlomo::testing {

class ScriptedWaveIn;

class ScriptedDevice : public WaveInDevice {
public:
    ScriptedDevice(WaveInListener* listener, bool hold_returns);
    ~ScriptedDevice() override;

    int Prepare(WaveBuffer* buffer) override;
    int Unprepare(WaveBuffer* buffer) override;
    int AddBuffer(WaveBuffer* buffer) override;
    int Start() override;
    int Stop() override;
    int Reset() override;
    int Close() override;

    // Fills the oldest queued buffer with `bytes` (cut to its length) and gives it back.
    // False when no buffer is queued.
    bool FillNext(const std::string& bytes);
    // Gives back `count` of the buffers a reset took out of the queue (hold_returns only).
    void ReleaseReturned(int count);
    // The source ends: every queued buffer comes back empty, then the close is reported;
    // the device takes no buffer afterwards.
    void EndSource();

    // Waits (up to 30 s) until `condition` holds over the device's counts.
    struct Counts {
        int queued = 0;     // buffers in the queue now
        int added = 0;      // AddBuffer calls that queued a buffer
        int starts = 0;
        int resets = 0;
        int held = 0;       // buffers a reset took out and that are not yet released
        int delivered = 0;  // messages the listener has returned from
    };
    bool WaitFor(const std::function<bool(const Counts&)>& condition);
    Counts counts();

private:
    void Post(WaveInMessage message, WaveBuffer* buffer);  // with mutex_ held
    void Run();

    WaveInListener* listener_;
    const bool hold_returns_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WaveBuffer*> queue_;
    std::deque<WaveBuffer*> held_;
    std::deque<std::pair<WaveInMessage, WaveBuffer*>> messages_;
    Counts counts_;
    bool ended_ = false;
    bool closed_ = false;
    bool quit_ = false;
    std::thread thread_;
};

class ScriptedWaveIn : public WaveInSystem {
public:
    std::uint32_t device_count = 1;
    int open_result = kWaveInOk;
    // Buffers given back by a reset wait for ReleaseReturned instead of coming at once.
    bool hold_returns = false;

    std::uint32_t DeviceCount() override { return device_count; }
    int Open(int device_id, const WaveFormat& format, WaveInListener* listener,
             std::unique_ptr<WaveInDevice>* device) override;
    std::string LastError() const override { return open_result == kWaveInOk ? "" : "scripted failure"; }

    // The device of the last successful open, null before one. It belongs to its opener.
    ScriptedDevice* device() {
        std::lock_guard lock(mutex_);
        return device_;
    }
    // Waits (up to 30 s) until a device was opened; null if none came.
    ScriptedDevice* WaitForDevice();
    int opened_id() {
        std::lock_guard lock(mutex_);
        return opened_id_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    ScriptedDevice* device_ = nullptr;
    int opened_id_ = -100;
};

}  // namespace parlomo::testing
