#pragma once
// The recorder engine: one per process behind the exported functions. It owns the device,
// the record thread, the block queue and its wake event, the caller's callbacks and, while
// the core is initialised through the recorder, the kwo_asr session wrapper.
//
// Threads: the exported functions may run on any thread at once. Init, Start and Release
// are serialized among themselves; the flags are atomic; the session wrapper is used only
// under its own lock, which the record thread holds while it recognizes. A stop or cancel
// from inside a callback leaves the device's close to the record thread, since the device's
// thread may be waiting for the callback lock.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wave_in.h"
#include "sdk/common/vu_event.h"
#include "sdk/common/vu_thread_mutex.h"
#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/recorder/asr_api.h"
#include "sdk/recorder/block_queue.h"
#include "sdk/recorder/kwo_asr_session.h"
#include "sdk/recorder/recorder_callback.h"
#include "sdk/recorder/recorder_device.h"
#include "sdk/recorder/recorder_thread.h"

namespace kwo {

class _tarvo_asr_recoder_engine : private RecordThreadWork {
public:
    _tarvo_asr_recoder_engine(std::unique_ptr<parlomo::WaveInSystem> wave_in, const AsrApi& api);
    ~_tarvo_asr_recoder_engine() override;
    _tarvo_asr_recoder_engine(const _tarvo_asr_recoder_engine&) = delete;
    _tarvo_asr_recoder_engine& operator=(const _tarvo_asr_recoder_engine&) = delete;

    // Each returns a KwoRecorderCode.
    int Init(const char* config, const AsrRecorderCallbacks* callbacks);
    int Start(const char* config, const char* grammar);
    int StopAndRecog();
    int Cancel();
    int Confirm(const AsrConfirmInfo* info);
    int LoadGrammar(const char* config, const char* grammar, uint32_t* grammar_id);
    int UnloadGrammar(uint32_t grammar_id);
    int Release();

    bool initialized() const { return initialized_.load(); }
    bool recording() const { return recording_.load(); }

private:
    enum class Task { kStopAndRecog, kCancel };

    // StopAndRecog and Cancel. A user's stop keeps the blocks still queued, so the final
    // recognition hears the whole recording; the end of speech and a cancel drop them.
    int EndRecording(Task task, bool drop_queued, const char* method);
    // The record thread ran a stop or cancel task (or found nothing to run it on).
    void TaskDone();
    // Stops the wrapper's session, if any, after a failed start.
    void StopSession();
    // Detaches the wrapper and releases the core; the kwo_asr code.
    int CloseAsr();

    bool DeviceClosed() override { return device_.closed(); }
    void DrainBlocks() override;
    void RunTasks(_tarvo_recorder_thread& thread) override;

    const AsrApi& api_;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> recording_{false};
    // Set when a stop or cancel from a callback left the device open for the record thread.
    enum PendingClose { kNoClose, kClose, kCloseAndDrop };
    std::atomic<int> close_pending_{kNoClose};
    // Stop and cancel tasks asked for and not yet run: a start waits for them, so that the
    // final recognition runs on the session it belongs to.
    std::mutex task_mutex_;
    std::condition_variable task_done_;
    int tasks_pending_ = 0;
    _tarvo_recorder_callback callbacks_;
    CVuThreadMutex control_;   // Init, Start, Release
    CVuThreadMutex asr_lock_;  // asr_ and every use of it
    std::unique_ptr<_tarvo_kwo_asr> asr_;
    CVuEvent wake_;
    BlockQueue queue_{wake_};
    std::unique_ptr<parlomo::WaveInSystem> wave_in_;
    _tarvo_recorder_device device_;
    _tarvo_recorder_thread thread_{*this};
};

}  // namespace kwo
