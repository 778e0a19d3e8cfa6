#pragma once
// A sound-input device over any source: the flags of the lent buffers, the states of the
// device (started, stopped, closed, ended with its source) and the order of the messages,
// the same for every backend.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wave_in.h"
#include "platform/wave_in_buffer_queue.h"
#include "platform/wave_in_source.h"

namespace parlomo {

class QueuedWaveInDevice final : public WaveInDevice, private WaveInSink {
public:
    // Builds the source for the device's sink; a WaveInResult, with the cause in `error`.
    using SourceFactory =
        std::function<int(WaveInSink* sink, std::unique_ptr<WaveInSource>* source, std::string* error)>;

    // Opens a device whose source `make_source` builds; on success the delivery thread has
    // been started and tells the listener kOpen.
    static int Open(WaveInListener* listener, const SourceFactory& make_source,
                    std::unique_ptr<WaveInDevice>* device, std::string* error);

    ~QueuedWaveInDevice() override;

    int Prepare(WaveBuffer* buffer) override;
    int Unprepare(WaveBuffer* buffer) override;
    int AddBuffer(WaveBuffer* buffer) override;
    int Start() override;
    int Stop() override;
    int Reset() override;
    int Close() override;

private:
    explicit QueuedWaveInDevice(WaveInListener* listener);

    void Write(const char* bytes, std::size_t count) noexcept override;
    std::size_t Queued() const noexcept override;
    void SourceEnded() noexcept override;

    // Waits for the source's thread and then for the last message to reach the listener.
    void WaitShut() noexcept;

    WaveInBufferQueue queue_;
    std::unique_ptr<WaveInSource> source_;

    std::mutex mutex_;  // the device's state and the control end of the queue
    bool started_ = false;
    bool closed_ = false;  // by Close or the destructor
    bool ended_ = false;   // by the source's end

    std::mutex shut_mutex_;  // one caller at a time waits for the threads
};

}  // namespace parlomo
