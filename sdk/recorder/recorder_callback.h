#pragma once
// The caller's callbacks. Every call is made holding one re-entrant lock, so callbacks never
// run two at a time nor while the record is replaced; a callback may call back into the
// recorder on the same thread. Whoever holds this lock must not wait for another thread of
// the recorder: that thread may be about to raise a callback itself.
#include <atomic>
#include <cstdint>
#include <thread>

#include "sdk/common/vu_thread_mutex.h"
#include "sdk/include/kwo_asr_recorder.h"

namespace kwo {

class _tarvo_recorder_callback {
public:
    _tarvo_recorder_callback() = default;
    _tarvo_recorder_callback(const _tarvo_recorder_callback&) = delete;
    _tarvo_recorder_callback& operator=(const _tarvo_recorder_callback&) = delete;

    void EventChangeCallback(RECORDER_EVENT event);
    void VoiceDataCallback(const void* data, uint32_t length);
    void RecogFinishCallback(AsrRecogResult* result);
    void RecogProcessCallback(AsrRecogResult* result);
    void SdkErrCallback(RECORDER_EVENT event, int code);

    // NULL clears, as Clear does.
    void Set(const AsrRecorderCallbacks* callbacks);
    void Clear();

    // Keeps the callbacks from running while it lives, without counting as being inside one.
    // A callback may take the engine's own locks (by calling back in), so whoever needs both
    // takes this one first.
    class Exclusive {
    public:
        explicit Exclusive(_tarvo_recorder_callback& holder) : holder_(holder) {
            holder_.mutex_.Lock();
        }
        ~Exclusive() { holder_.mutex_.Unlock(); }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        _tarvo_recorder_callback& holder_;
    };

    // True while this thread is inside a callback: whatever it calls must not wait for the
    // record thread, which may itself be waiting for the lock to report an event.
    bool InCallbackOnThisThread() const;

private:
    // Holds the lock and records its owner for InCallbackOnThisThread.
    class Hold {
    public:
        explicit Hold(_tarvo_recorder_callback& holder);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        _tarvo_recorder_callback& holder_;
        std::thread::id previous_owner_;
    };

    CVuThreadMutex mutex_;
    std::atomic<std::thread::id> owner_{};
    AsrRecorderCallbacks slots_{};
};

}  // namespace kwo
