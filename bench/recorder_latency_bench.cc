// How long a recorded block waits between the sound device giving it back and the recorder
// feeding it to kwo_asr_recog. The device double stamps each block as it hands it to the
// listener; the kwo_asr double reads the stamp when the block arrives. The recorder's record
// thread wakes on its event when a block is queued and at the latest every 10 ms, so the
// figures should stay well under 10 ms even with every core busy.
//
// Reference, in the same run: the same device double feeding a bare queue whose consumer
// thread waits on the event without any time limit (the floor of a thread hand-off).
//
// Prints median, 95th percentile and maximum in microseconds for each configuration.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_in.h"
#include "platform/wave_in_buffer_flags.h"
#include "sdk/common/vu_event.h"
#include "sdk/recorder/asr_api.h"
#include "sdk/recorder/block_queue.h"
#include "sdk/recorder/recorder_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using parlomo::WaveBuffer;
using parlomo::WaveInListener;
using parlomo::WaveInMessage;

// Blocks per configuration and the pace at which the device gives them back (faster than a
// real device, which gives one per 100 ms, so that a run stays short; the queue still never
// holds more than one block at a time).
constexpr int kBlocks = 400;
constexpr auto kPace = std::chrono::milliseconds(15);

void Stamp(char* data) {
    const long long now = Clock::now().time_since_epoch().count();
    std::memcpy(data, &now, sizeof now);
}

double MicrosecondsSince(const void* data) {
    long long then = 0;
    std::memcpy(&then, data, sizeof then);
    const long long now = Clock::now().time_since_epoch().count();
    return std::chrono::duration<double, std::micro>(Clock::duration(now - then)).count();
}

// A device that fills each queued buffer at the pace above, stamps it and gives it back on
// its own thread, as the interface says.
class StampingDevice : public parlomo::WaveInDevice {
public:
    explicit StampingDevice(WaveInListener* listener) : listener_(listener) {
        thread_ = std::thread([this] { Run(); });
    }
    ~StampingDevice() override {
        Reset();
        Close();
    }
    int Prepare(WaveBuffer* b) override {
        parlomo::ChangeWaveBufferFlags(b, parlomo::kWaveBufferPrepared, 0);
        return 0;
    }
    int Unprepare(WaveBuffer* b) override {
        parlomo::ChangeWaveBufferFlags(b, 0, parlomo::kWaveBufferPrepared);
        return 0;
    }
    int AddBuffer(WaveBuffer* b) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return parlomo::kWaveInInvalidHandle;
        queued_.push_back(b);
        changed_.notify_all();
        return 0;
    }
    int Start() override { return Set(&started_, true); }
    int Stop() override { return Set(&started_, false); }
    int Reset() override {
        Set(&started_, false);
        return Set(&reset_, true);
    }
    int Close() override {
        Set(&closing_, true);
        if (thread_.joinable()) thread_.join();
        return 0;
    }

private:
    int Set(bool* flag, bool value) {
        std::lock_guard<std::mutex> lock(mutex_);
        *flag = value;
        changed_.notify_all();
        return 0;
    }
    void GiveBack(WaveBuffer* b, std::unique_lock<std::mutex>& lock, bool stamp) {
        lock.unlock();
        if (stamp) Stamp(b->data);
        listener_->OnWaveIn(WaveInMessage::kData, b);
        lock.lock();
    }
    void Run() {
        listener_->OnWaveIn(WaveInMessage::kOpen, nullptr);
        std::unique_lock<std::mutex> lock(mutex_);
        auto next = Clock::now() + kPace;
        while (true) {
            if (reset_ || closing_) {
                while (!queued_.empty()) {
                    WaveBuffer* b = queued_.front();
                    queued_.pop_front();
                    b->bytes_recorded = 0;
                    GiveBack(b, lock, false);
                }
                reset_ = false;
                if (closing_) break;
            }
            if (!started_ || queued_.empty()) {
                changed_.wait(lock);
                next = Clock::now() + kPace;
                continue;
            }
            if (changed_.wait_until(lock, next, [this] { return reset_ || closing_; })) continue;
            next += kPace;
            WaveBuffer* b = queued_.front();
            queued_.pop_front();
            b->bytes_recorded = b->length;
            GiveBack(b, lock, true);
        }
        lock.unlock();
        listener_->OnWaveIn(WaveInMessage::kClose, nullptr);
    }

    WaveInListener* listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WaveBuffer*> queued_;
    bool started_ = false, reset_ = false, closing_ = false;
    std::thread thread_;
};

class StampingSystem : public parlomo::WaveInSystem {
public:
    std::uint32_t DeviceCount() override { return 1; }
    int Open(int, const parlomo::WaveFormat&, WaveInListener* listener,
             std::unique_ptr<parlomo::WaveInDevice>* device) override {
        device->reset(new StampingDevice(listener));
        return 0;
    }
    std::string LastError() const override { return ""; }
};

// The kwo_asr double: every call succeeds at once; a call with audio notes the block's wait.
struct Samples {
    std::mutex mutex;
    std::condition_variable enough;
    std::vector<double> microseconds;

    void Add(double us) {
        std::lock_guard<std::mutex> lock(mutex);
        microseconds.push_back(us);
        if (microseconds.size() >= static_cast<size_t>(kBlocks)) enough.notify_all();
    }
    std::vector<double> WaitForAll() {
        std::unique_lock<std::mutex> lock(mutex);
        enough.wait(lock, [this] { return microseconds.size() >= static_cast<size_t>(kBlocks); });
        return microseconds;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        microseconds.clear();
    }
};
Samples g_samples;  // the double's calls are plain function pointers

int Ok(const char*) { return 0; }
int OkNone() { return 0; }
int SessionStart(const char*, int* id) {
    *id = 1;
    return 0;
}
int OkId(int) { return 0; }
int Recog(int, const void* voice, uint32_t length, const char*, const char*, AsrRecogResult*) {
    if (voice != nullptr && length >= sizeof(long long)) g_samples.Add(MicrosecondsSince(voice));
    return KWO_PROGRESS_CONTINUE;
}
int FreeResult(AsrRecogResult* result) {
    result->items = nullptr;
    result->count = 0;
    return 0;
}
int Confirm(int, const AsrConfirmInfo*) { return 0; }
int LoadGrammar(const char*, const char*, uint32_t*) { return 0; }
int UnloadGrammar(uint32_t) { return 0; }
const kwo::AsrApi kStampingAsr = {Ok,   OkNone,     SessionStart, OkId,          Recog,
                                  FreeResult, OkId, Confirm,      LoadGrammar, UnloadGrammar};

std::vector<double> ThroughTheRecorder() {
    g_samples.Clear();
    kwo::_tarvo_asr_recoder_engine engine(std::make_unique<StampingSystem>(), kStampingAsr);
    if (engine.Init("initcapkeys=bench", nullptr) != 0 ||
        engine.Start("capkey=bench", nullptr) != 0) {
        std::fprintf(stderr, "the recorder did not start\n");
        std::exit(1);
    }
    std::vector<double> samples = g_samples.WaitForAll();
    engine.StopAndRecog();
    engine.Release();
    return samples;
}

// The floor: the device's buffers pushed into a queue whose consumer waits on the event
// without a time limit.
class BareHandOff : public WaveInListener {
public:
    std::vector<double> Run() {
        g_samples.Clear();
        std::thread consumer([this] {
            while (!quit_.load()) {
                wake_.Wait(-1);
                while (auto block = queue_.Pop()) g_samples.Add(MicrosecondsSince(block->data()));
            }
        });
        StampingSystem system;
        std::unique_ptr<parlomo::WaveInDevice> device;
        system.Open(-1, {}, this, &device);
        device_ = device.get();
        for (WaveBuffer& b : buffers_) {
            b.data = data_[&b - buffers_];
            b.length = sizeof data_[0];
            device->Prepare(&b);
            device->AddBuffer(&b);
        }
        device->Start();
        std::vector<double> samples = g_samples.WaitForAll();
        open_.store(false);
        device->Reset();
        device->Close();
        quit_.store(true);
        wake_.Set();
        consumer.join();
        return samples;
    }
    void OnWaveIn(WaveInMessage message, WaveBuffer* b) override {
        if (message != WaveInMessage::kData || b->bytes_recorded == 0 || !open_.load()) return;
        queue_.Push(b->data, b->bytes_recorded);
        device_->AddBuffer(b);
    }

private:
    CVuEvent wake_;
    kwo::BlockQueue queue_{wake_};
    std::atomic<bool> quit_{false};
    std::atomic<bool> open_{true};
    parlomo::WaveInDevice* device_ = nullptr;
    WaveBuffer buffers_[2];
    char data_[2][3200];
};

// Every core spinning while it lives.
class BusyMachine {
public:
    BusyMachine() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            spinners_.emplace_back([this] {
                volatile unsigned long long n = 0;
                while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
            });
        }
    }
    ~BusyMachine() {
        stop_.store(true);
        for (std::thread& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

void Print(const char* what, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[static_cast<size_t>(q * (us.size() - 1))]; };
    std::printf("%-44s %6zu blocks  median %8.1f us  p95 %8.1f us  max %8.1f us\n", what,
                us.size(), at(0.5), at(0.95), us.back());
}

}  // namespace

int main() {
    std::printf("block given back by the device -> its kwo_asr_recog call (goal: within the "
                "record thread's 10 ms wake)\n");
    Print("recorder, idle machine", ThroughTheRecorder());
    Print("bare event hand-off, idle machine", BareHandOff().Run());
    {
        BusyMachine busy;
        Print("recorder, every core busy", ThroughTheRecorder());
        Print("bare event hand-off, every core busy", BareHandOff().Run());
    }
    return 0;
}
