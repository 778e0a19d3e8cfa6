#include "app/recognition/msc_dictation/dictation_recorder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace parlomo {
namespace {

// What the device told the listener, handed to the message thread in order.
struct RecorderMessage {
    enum class Kind { kData, kClose, kQuit } kind;
    WaveBuffer* buffer = nullptr;
};

class RecorderMessageQueue {
public:
    void Post(RecorderMessage message) {
        {
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
        }
        ready_.notify_one();
    }

    RecorderMessage Take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !messages_.empty(); });
        RecorderMessage message = messages_.front();
        messages_.pop_front();
        return message;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<RecorderMessage> messages_;
};

struct RecorderBuffer {
    std::unique_ptr<char[]> data;
    WaveBuffer header;
    // The buffer's 1-based position while the device has it or its delivery is pending;
    // 0 once it is back with the recorder. Guarded by Recorder::mutex.
    std::uint32_t position = 0;
    bool prepared = false;
};

}  // namespace

// The recorder is the device's listener: the listener runs on the device's thread and only
// posts into the message queue, so that the data callback may stop the device (which waits
// for nothing on the message thread) and the device never waits for the callback.
struct Recorder final : WaveInListener {
    WaveInSystem* system = nullptr;
    RecorderDataCallback callback = nullptr;
    void* user = nullptr;

    // Read by the message thread to decide whether a returned buffer goes back to the
    // device; written under `mutex` so that the decision and the requeue are one step
    // against a stop.
    std::atomic<int> state{kRecorderClosed};

    std::mutex mutex;  // the device calls, the buffers and their positions
    std::condition_variable buffer_back;
    std::unique_ptr<WaveInDevice> device;
    std::vector<RecorderBuffer> buffers;

    RecorderMessageQueue messages;
    std::thread message_thread;

    void OnWaveIn(WaveInMessage message, WaveBuffer* buffer) override {
        switch (message) {
        case WaveInMessage::kData: messages.Post({RecorderMessage::Kind::kData, buffer}); break;
        case WaveInMessage::kClose: messages.Post({RecorderMessage::Kind::kClose, nullptr}); break;
        case WaveInMessage::kOpen: break;
        }
    }

    bool AllBuffersBack() const {
        for (const RecorderBuffer& b : buffers)
            if (b.position != 0) return false;
        return true;
    }

    void RunMessages() {
        for (;;) {
            RecorderMessage message = messages.Take();
            if (message.kind == RecorderMessage::Kind::kQuit) return;
            // A device that closed on its own (its source ended) has given every buffer back
            // before saying so; the thread stays until the recorder is closed.
            if (message.kind == RecorderMessage::Kind::kData) Deliver(message.buffer);
        }
    }

    void Deliver(WaveBuffer* header) {
        RecorderBuffer* buffer = nullptr;
        {
            std::lock_guard lock(mutex);
            for (RecorderBuffer& b : buffers)
                if (&b.header == header) buffer = &b;
            // Not one of ours, or one given back after it was already counted home.
            if (buffer == nullptr || buffer->position == 0 || buffer->position > buffers.size()) return;
        }
        if (callback) callback(buffer->data.get(), header->bytes_recorded, user);
        {
            std::lock_guard lock(mutex);
            bool requeued = state.load() == kRecorderRecording && device && device->AddBuffer(header) == kWaveInOk;
            // A requeue that fails (the device ended) leaves the buffer home, so that a stop
            // can still see every buffer back.
            if (!requeued) buffer->position = 0;
        }
        buffer_back.notify_all();
    }

    void EndMessageThread() {
        if (!message_thread.joinable()) return;
        messages.Post({RecorderMessage::Kind::kQuit, nullptr});
        message_thread.join();
    }
};

int recorder_device_count(WaveInSystem* system) {
    return system != nullptr ? static_cast<int>(system->DeviceCount()) : 0;
}

int recorder_create(Recorder** out, WaveInSystem* system, RecorderDataCallback callback, void* user) {
    if (out == nullptr) return -3;
    *out = nullptr;
    Recorder* recorder = new (std::nothrow) Recorder;
    if (recorder == nullptr) return -2;
    recorder->system = system;
    recorder->callback = callback;
    recorder->user = user;
    *out = recorder;
    return 0;
}

void recorder_destroy(Recorder* recorder) {
    if (recorder == nullptr) return;
    recorder_close(recorder);
    delete recorder;
}

int recorder_open(Recorder* recorder, int device_id, const WaveFormat* format) {
    if (recorder == nullptr) return -3;
    if (recorder->state.load() >= kRecorderReady) return 0;
    if (recorder->system == nullptr) return -kWaveInNoDriver;

    try {
        recorder->message_thread = std::thread([recorder] { recorder->RunMessages(); });
    } catch (const std::system_error&) {
        return -1;
    }

    const WaveFormat chosen = format != nullptr ? *format : WaveFormat{};
    std::uint32_t buffer_bytes = kRecorderDefaultBufferBytes;
    if (format != nullptr) {
        std::uint32_t block_align = std::uint32_t(format->channels) * format->bits_per_sample / 8;
        buffer_bytes = block_align * (format->samples_per_sec / 50) * 10;
    }

    std::unique_ptr<WaveInDevice> device;
    int rc = recorder->system->Open(device_id, chosen, recorder, &device);
    if (rc != kWaveInOk || !device) {
        recorder->EndMessageThread();
        return rc != kWaveInOk ? -rc : -kWaveInError;
    }

    std::lock_guard lock(recorder->mutex);
    recorder->device = std::move(device);
    int failure = 0;
    if (buffer_bytes == 0) failure = -kWaveInInvalidParam;
    try {
        if (failure == 0) recorder->buffers.resize(kRecorderBufferCount);
        for (std::size_t i = 0; failure == 0 && i < recorder->buffers.size(); ++i) {
            RecorderBuffer& b = recorder->buffers[i];
            b.data.reset(new char[buffer_bytes]());
            b.header.data = b.data.get();
            b.header.length = buffer_bytes;
            b.header.flags = 0;
            // Home until started; the position is given as each buffer is queued.
            b.position = 0;
            rc = recorder->device->Prepare(&b.header);
            if (rc != kWaveInOk) failure = -rc;
            else b.prepared = true;
        }
    } catch (const std::bad_alloc&) {
        failure = -2;
    }
    if (failure != 0) {
        for (RecorderBuffer& b : recorder->buffers)
            if (b.prepared) recorder->device->Unprepare(&b.header);
        recorder->buffers.clear();
        recorder->device->Close();
        recorder->device.reset();
        // The thread may take the mutex only for deliveries, and none are pending: nothing
        // was ever queued.
        recorder->EndMessageThread();
        return failure;
    }
    recorder->state.store(kRecorderReady);
    return 0;
}

int recorder_start(Recorder* recorder) {
    if (recorder == nullptr) return -3;
    std::lock_guard lock(recorder->mutex);
    int state = recorder->state.load();
    if (state == kRecorderClosed) return -4;
    if (state == kRecorderRecording) return 0;
    for (std::size_t i = 0; i < recorder->buffers.size(); ++i) {
        RecorderBuffer& b = recorder->buffers[i];
        // A buffer still out (queued, or given back and not yet delivered) is requeued by its
        // delivery once the state says recording.
        if (b.position != 0) continue;
        b.position = static_cast<std::uint32_t>(i + 1);
        int rc = recorder->device->AddBuffer(&b.header);
        if (rc != kWaveInOk) {
            b.position = 0;
            recorder->device->Reset();
            return -rc;
        }
    }
    int rc = recorder->device->Start();
    if (rc != kWaveInOk) {
        recorder->device->Reset();
        return -rc;
    }
    recorder->state.store(kRecorderRecording);
    return 0;
}

int recorder_stop(Recorder* recorder) {
    if (recorder == nullptr) return -3;
    int rc;
    {
        std::lock_guard lock(recorder->mutex);
        if (recorder->state.load() < kRecorderRecording) return 0;
        recorder->state.store(kRecorderStopping);
        rc = recorder->device->Reset();
        // An ended device has nothing left to reset: its buffers came back when it ended.
        if (rc == kWaveInOk || rc == kWaveInInvalidHandle) recorder->state.store(kRecorderReady);
    }
    recorder->buffer_back.notify_all();
    return rc == kWaveInOk || rc == kWaveInInvalidHandle ? 0 : -rc;
}

int recorder_is_stopped(Recorder* recorder) {
    if (recorder == nullptr) return 1;
    std::lock_guard lock(recorder->mutex);
    if (recorder->state.load() == kRecorderRecording) return 0;
    return recorder->AllBuffersBack() ? 1 : 0;
}

int recorder_wait_stopped(Recorder* recorder, std::chrono::milliseconds limit) {
    if (recorder == nullptr) return 1;
    std::unique_lock lock(recorder->mutex);
    bool stopped = recorder->buffer_back.wait_for(lock, limit, [recorder] {
        return recorder->state.load() != kRecorderRecording && recorder->AllBuffersBack();
    });
    return stopped ? 1 : 0;
}

int recorder_close(Recorder* recorder) {
    if (recorder == nullptr || recorder->state.load() == kRecorderClosed) return 0;
    if (recorder->state.load() == kRecorderRecording) recorder_stop(recorder);
    // The device gives back every buffer after a reset; waiting here lets their deliveries
    // finish before the buffers are unprepared. Should one never come, destroying the device
    // below gives it back all the same.
    recorder_wait_stopped(recorder, std::chrono::seconds(10));
    int rc;
    {
        std::lock_guard lock(recorder->mutex);
        for (RecorderBuffer& b : recorder->buffers)
            if (b.prepared && recorder->device->Unprepare(&b.header) == kWaveInOk) b.prepared = false;
        rc = recorder->device->Close();
    }
    // Destroying the device may hand back buffers still queued (their deliveries need the
    // mutex), so it happens outside it; then no message can come any more.
    std::unique_ptr<WaveInDevice> device;
    {
        std::lock_guard lock(recorder->mutex);
        device = std::move(recorder->device);
    }
    device.reset();
    recorder->EndMessageThread();
    {
        std::lock_guard lock(recorder->mutex);
        recorder->buffers.clear();
        recorder->state.store(kRecorderClosed);
    }
    if (rc == kWaveInOk || rc == kWaveInInvalidHandle || rc == kWaveInStillPlaying) return 0;
    return -rc;
}

int recorder_state(Recorder* recorder) {
    return recorder != nullptr ? recorder->state.load() : kRecorderClosed;
}

}  // namespace parlomo
