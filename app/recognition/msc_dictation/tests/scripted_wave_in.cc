/*
 * A fake wave-in system and device for tests. Every state change happens under mutex_. Messages
 * for the listener go into messages_ through Post, and the device's thread hands them over one at
 * a time with the lock released, so the listener may call back into the device. Added buffers wait
 * in queue_ until the test fills one (FillNext), a Reset returns them (or parks them in held_), or
 * EndSource returns them and reports the close. counts_ records calls and deliveries, and WaitFor
 * and WaitForDevice let a test block on them.
 */
#include "app/recognition/msc_dictation/tests/scripted_wave_in.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/wave_in_buffer_flags.h"

namespace parlomo::testing {
namespace {
constexpr auto kWaitLimit = std::chrono::seconds(30);
}

ScriptedDevice::ScriptedDevice(WaveInListener* listener, bool hold_returns)
    : listener_(listener), hold_returns_(hold_returns) {
    // The thread may start before kOpen is posted; it sleeps on changed_, and Post's notify wakes
    // it.
    thread_ = std::thread([this] { Run(); });
    std::lock_guard lock(mutex_);
    Post(WaveInMessage::kOpen, nullptr);
}

ScriptedDevice::~ScriptedDevice() {
    {
        std::lock_guard lock(mutex_);
        // Destruction still returns every queued or held buffer and one close, so the listener
        // sees each buffer back even if the test never closed.
        for (WaveBuffer* b : queue_) {
            ChangeWaveBufferFlags(b, kWaveBufferDone, kWaveBufferInQueue);
            Post(WaveInMessage::kData, b);
        }
        queue_.clear();
        for (WaveBuffer* b : held_) Post(WaveInMessage::kData, b);
        held_.clear();
        if (!closed_) Post(WaveInMessage::kClose, nullptr);
        closed_ = true;
        // quit_ is set after the final posts, and Run delivers everything left before it returns.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ScriptedDevice::Post(WaveInMessage message, WaveBuffer* buffer) {
    messages_.emplace_back(message, buffer);
    changed_.notify_all();
}

void ScriptedDevice::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !messages_.empty() || quit_; });
        // It stops only when woken with nothing left; messages posted before quit_ are still
        // delivered.
        if (messages_.empty()) return;
        auto [message, buffer] = messages_.front();
        messages_.pop_front();
        // The listener may call AddBuffer, Reset or Close, which take mutex_; holding it across
        // the call would deadlock.
        lock.unlock();
        listener_->OnWaveIn(message, buffer);
        lock.lock();
        ++counts_.delivered;
        changed_.notify_all();
    }
}

int ScriptedDevice::Prepare(WaveBuffer* buffer) {
    // This is checked without the lock because it reads only the caller's buffer.
    if (buffer == nullptr || buffer->data == nullptr || buffer->length == 0) return kWaveInInvalidParam;
    std::lock_guard lock(mutex_);
    ChangeWaveBufferFlags(buffer, kWaveBufferPrepared, 0);
    return kWaveInOk;
}

int ScriptedDevice::Unprepare(WaveBuffer* buffer) {
    if (buffer == nullptr) return kWaveInInvalidParam;
    std::lock_guard lock(mutex_);
    // A buffer still in queue_ cannot be unprepared; one that is held or already returned can.
    if (std::find(queue_.begin(), queue_.end(), buffer) != queue_.end()) return kWaveInStillPlaying;
    ChangeWaveBufferFlags(buffer, 0, kWaveBufferPrepared);
    return kWaveInOk;
}

int ScriptedDevice::AddBuffer(WaveBuffer* buffer) {
    if (buffer == nullptr) return kWaveInInvalidParam;
    std::lock_guard lock(mutex_);
    if (ended_ || closed_) return kWaveInInvalidHandle;
    if (!(WaveBufferFlags(buffer) & kWaveBufferPrepared)) return kWaveInUnprepared;
    // Resetting bytes_recorded means a buffer later returned by Reset or EndSource reports no
    // data.
    ChangeWaveBufferFlags(buffer, kWaveBufferInQueue, kWaveBufferDone);
    buffer->bytes_recorded = 0;
    queue_.push_back(buffer);
    ++counts_.added;
    counts_.queued = static_cast<int>(queue_.size());
    changed_.notify_all();
    return kWaveInOk;
}

int ScriptedDevice::Start() {
    std::lock_guard lock(mutex_);
    if (ended_ || closed_) return kWaveInInvalidHandle;
    ++counts_.starts;
    changed_.notify_all();
    return kWaveInOk;
}

int ScriptedDevice::Stop() {
    std::lock_guard lock(mutex_);
    // Stop changes nothing: queued buffers stay queued until a fill, reset or end.
    return ended_ || closed_ ? kWaveInInvalidHandle : kWaveInOk;
}

int ScriptedDevice::Reset() {
    std::lock_guard lock(mutex_);
    if (ended_ || closed_) return kWaveInInvalidHandle;
    ++counts_.resets;
    for (WaveBuffer* b : queue_) {
        ChangeWaveBufferFlags(b, kWaveBufferDone, kWaveBufferInQueue);
        // With hold_returns, the buffers are marked done, but their messages wait in held_ for
        // ReleaseReturned; Close refuses meanwhile.
        if (hold_returns_) held_.push_back(b);
        else Post(WaveInMessage::kData, b);
    }
    queue_.clear();
    counts_.queued = 0;
    counts_.held = static_cast<int>(held_.size());
    changed_.notify_all();
    return kWaveInOk;
}

int ScriptedDevice::Close() {
    std::unique_lock lock(mutex_);
    if (closed_) return kWaveInOk;
    // The caller must reset and let every return be released before the close is accepted.
    if (!queue_.empty() || !held_.empty()) return kWaveInStillPlaying;
    Post(WaveInMessage::kClose, nullptr);
    closed_ = true;
    // Every message given so far reaches the listener before Close returns.
    changed_.wait(lock, [this] { return messages_.empty(); });
    return kWaveInOk;
}

bool ScriptedDevice::FillNext(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    WaveBuffer* b = queue_.front();
    queue_.pop_front();
    counts_.queued = static_cast<int>(queue_.size());
    // For example, 5000 bytes into a 4096-byte buffer copies 4096 and drops the rest.
    std::size_t n = std::min<std::size_t>(bytes.size(), b->length);
    std::memcpy(b->data, bytes.data(), n);
    b->bytes_recorded = static_cast<std::uint32_t>(n);
    ChangeWaveBufferFlags(b, kWaveBufferDone, kWaveBufferInQueue);
    Post(WaveInMessage::kData, b);
    return true;
}

void ScriptedDevice::ReleaseReturned(int count) {
    std::lock_guard lock(mutex_);
    // A count above held_.size() releases all of them; zero or a negative count releases none.
    for (; count > 0 && !held_.empty(); --count) {
        Post(WaveInMessage::kData, held_.front());
        held_.pop_front();
    }
    counts_.held = static_cast<int>(held_.size());
}

void ScriptedDevice::EndSource() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (WaveBuffer* b : queue_) {
        ChangeWaveBufferFlags(b, kWaveBufferDone, kWaveBufferInQueue);
        Post(WaveInMessage::kData, b);
    }
    queue_.clear();
    counts_.queued = 0;
    // Marking closed_ here means a later Close returns ok and the destructor posts no second
    // close.
    Post(WaveInMessage::kClose, nullptr);
    closed_ = true;
}

bool ScriptedDevice::WaitFor(const std::function<bool(const Counts&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return condition(counts_); });
}

ScriptedDevice::Counts ScriptedDevice::counts() {
    std::lock_guard lock(mutex_);
    return counts_;
}

int ScriptedWaveIn::Open(int device_id, const WaveFormat&, WaveInListener* listener,
                         std::unique_ptr<WaveInDevice>* device) {
    if (open_result != kWaveInOk) return open_result;
    // kWaveMapper is accepted whatever device_count is; other ids must lie in [0, device_count),
    // so with the default of 1 only id 0.
    if (device_id != kWaveMapper && (device_id < 0 || std::uint32_t(device_id) >= device_count))
        return kWaveInBadDeviceId;
    auto opened = std::make_unique<ScriptedDevice>(listener, hold_returns);
    {
        std::lock_guard lock(mutex_);
        // Only a raw pointer is kept, and a later open replaces it.
        device_ = opened.get();
        opened_id_ = device_id;
    }
    opened_.notify_all();
    *device = std::move(opened);
    return kWaveInOk;
}

ScriptedDevice* ScriptedWaveIn::WaitForDevice() {
    std::unique_lock lock(mutex_);
    // After a timeout this returns device_, which is still null.
    opened_.wait_for(lock, kWaitLimit, [this] { return device_ != nullptr; });
    return device_;
}

}  // namespace parlomo::testing
