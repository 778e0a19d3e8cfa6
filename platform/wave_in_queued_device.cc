/*
 * Implements WaveInDevice over a WaveInSource and a WaveInBufferQueue. The source writes through
 * the private WaveInSink methods, and the control calls hold mutex_ while they change started_,
 * closed_ and ended_. Every path that takes over the capture end of the queue pauses the source
 * first. A device ends either by Close or the destructor (closed_) or by its source (ended_,
 * through SourceEnded). Each of these gives back the buffers and calls Finish, and WaitShut then
 * shuts the source and joins the delivery thread.
 */
#include "platform/wave_in_queued_device.h"

#include <new>

#include "platform/wave_in_buffer_flags.h"

namespace parlomo {
namespace {

bool Usable(const WaveBuffer* buffer) { return buffer && buffer->data && buffer->length > 0; }

}  // namespace

QueuedWaveInDevice::QueuedWaveInDevice(WaveInListener* listener) : queue_(listener) {}

int QueuedWaveInDevice::Open(WaveInListener* listener, const SourceFactory& make_source,
                             std::unique_ptr<WaveInDevice>* device, std::string* error) {
    // The nothrow new turns an allocation failure into kWaveInNoMemory instead of an exception.
    std::unique_ptr<QueuedWaveInDevice> opened(new (std::nothrow) QueuedWaveInDevice(listener));
    if (!opened) {
        *error = "no memory for a sound-input device";
        return kWaveInNoMemory;
    }
    int result = kWaveInOk;
    try {
        // The factory receives the device as its sink before any delivery thread exists.
        result = make_source(opened.get(), &opened->source_, error);
    } catch (const std::bad_alloc&) {
        *error = "no memory for the sound source";
        result = kWaveInNoMemory;
    }
    if (result != kWaveInOk) return result;
    if (!opened->queue_.BeginDelivery()) {
        *error = "cannot start the thread that delivers recorded buffers";
        // This keeps the destructor from queuing a close that no thread would deliver; WaitShut
        // still shuts whatever source was built.
        opened->closed_ = true;  // nothing to tell, nothing to wait for but the source
        return kWaveInNoMemory;
    }
    *device = std::move(opened);
    return kWaveInOk;
}

QueuedWaveInDevice::~QueuedWaveInDevice() {
    {
        std::lock_guard lock(mutex_);
        // If the device is already closed or ended, the buffers are back and Finish has been
        // called, so only the waiting below remains.
        if (!closed_ && !ended_) {
            if (started_) source_->Pause();
            started_ = false;
            queue_.ReturnAll();
            queue_.Finish();
            closed_ = true;
        }
    }
    WaitShut();
}

int QueuedWaveInDevice::Prepare(WaveBuffer* buffer) {
    if (!Usable(buffer)) return kWaveInInvalidParam;
    // No lock is needed, since only the buffer's flags change, and they change atomically.
    ChangeWaveBufferFlags(buffer, kWaveBufferPrepared, 0);
    return kWaveInOk;
}

int QueuedWaveInDevice::Unprepare(WaveBuffer* buffer) {
    if (!Usable(buffer)) return kWaveInInvalidParam;
    if (WaveBufferFlags(buffer) & kWaveBufferInQueue) return kWaveInStillPlaying;
    ChangeWaveBufferFlags(buffer, 0, kWaveBufferPrepared);
    return kWaveInOk;
}

int QueuedWaveInDevice::AddBuffer(WaveBuffer* buffer) {
    if (!Usable(buffer)) return kWaveInInvalidParam;
    std::lock_guard lock(mutex_);
    if (closed_ || ended_) return kWaveInInvalidHandle;
    std::uint32_t flags = WaveBufferFlags(buffer);
    if (!(flags & kWaveBufferPrepared)) return kWaveInUnprepared;
    if (flags & kWaveBufferInQueue) return kWaveInStillPlaying;
    // Fails when kMaxBuffers buffers are already queued or waiting for the listener.
    if (!queue_.Queue(buffer)) return kWaveInNoMemory;
    source_->BufferQueued();
    return kWaveInOk;
}

int QueuedWaveInDevice::Start() {
    std::lock_guard lock(mutex_);
    if (closed_ || ended_) return kWaveInInvalidHandle;
    if (started_) return kWaveInOk;
    int result = source_->Start();
    if (result == kWaveInOk) started_ = true;
    return result;
}

int QueuedWaveInDevice::Stop() {
    std::lock_guard lock(mutex_);
    // After the source's end, Stop and Reset succeed without doing anything, while after Close
    // they give kWaveInInvalidHandle.
    if (ended_) return kWaveInOk;
    if (closed_) return kWaveInInvalidHandle;
    if (!started_) return kWaveInOk;
    source_->Pause();
    started_ = false;
    // Buffers still empty stay queued for the next Start.
    queue_.ReturnFilling();
    return kWaveInOk;
}

int QueuedWaveInDevice::Reset() {
    std::lock_guard lock(mutex_);
    if (ended_) return kWaveInOk;
    if (closed_) return kWaveInInvalidHandle;
    if (started_) source_->Pause();
    started_ = false;
    queue_.ReturnAll();
    return kWaveInOk;
}

int QueuedWaveInDevice::Close() {
    {
        std::lock_guard lock(mutex_);
        // After the source's end closed_ stays false, so a later Close only waits and returns
        // kWaveInOk.
        if (closed_) return kWaveInInvalidHandle;
        if (!ended_) {
            // Nothing can be queued behind this check: AddBuffer takes the same lock.
            if (queue_.queued() > 0) return kWaveInStillPlaying;
            if (started_) source_->Pause();
            started_ = false;
            queue_.Finish();
            closed_ = true;
        }
    }
    // This waits outside mutex_, because a source that is ending takes mutex_ in SourceEnded
    // before its thread can finish.
    WaitShut();
    return kWaveInOk;
}

void QueuedWaveInDevice::Write(const char* bytes, std::size_t count) noexcept { queue_.Write(bytes, count); }

std::size_t QueuedWaveInDevice::Queued() const noexcept { return queue_.queued(); }

void QueuedWaveInDevice::SourceEnded() noexcept {
    std::lock_guard lock(mutex_);
    // If Close or the destructor got there first, the queue is already finished and this end is
    // ignored.
    if (closed_ || ended_) return;
    if (started_) source_->Pause();
    started_ = false;
    queue_.ReturnAll();
    queue_.Finish();
    ended_ = true;
}

void QueuedWaveInDevice::WaitShut() noexcept {
    // Only one caller at a time may shut the source and join the delivery thread, since two
    // concurrent joins of one thread are not allowed.
    std::lock_guard lock(shut_mutex_);
    if (source_) source_->Shut();
    queue_.WaitDelivered();
}

}  // namespace parlomo
