#pragma once
// The recorder engine: one per process behind the exported functions. It owns the device,
// the record thread, the queue and its wake event, the caller's callbacks and, while the
// core is initialised through the recorder, the kwo_asr session wrapper.
//
// Threads: the exported functions may run on any thread at once, and from inside the
// callbacks. Every callback of a recording runs on the record thread, in the order of the
// queue; only the errors of init, start and the grammar calls are raised on the caller's
// thread, after the start has let go of its locks. The rules that keep a callback that
// calls back in from waiting for ever:
// - no lock is held while a callback runs, except the callback lock itself;
// - nothing waits for the record thread while holding a lock a callback may need: a start
//   waits for the previous stop or cancel task holding no lock, and from inside a callback
//   it does not wait at all (it refuses while a task is pending); a release from inside a
//   callback is refused;
// - the device's thread calls no callback and takes no lock a caller holds, so closing the
//   device (which waits for that thread) is safe from anywhere;
// - the session lock is held only across the wrapper's own kwo_asr calls, never across a
//   callback; confirm, stop and cancel do not take it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wave_in.h"
#include "sdk/common/config_map.h"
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
    // Must not run inside a callback (the exported function refuses that): it waits for the
    // record thread, which reports the cancel of a running recording before it ends. The
    // engine cannot be initialized again afterwards (Init fails with 6).
    int Release();

    bool initialized() const { return initialized_.load(); }
    bool recording() const { return recording_.load(); }
    // True while this thread runs one of the caller's callbacks.
    bool InCallbackOnThisThread() const { return callbacks_.InCallbackOnThisThread(); }

private:
    enum class Task { kStopAndRecog, kCancel };
    // An error for the error callback, raised once the start has let go of its locks.
    struct StartFailure {
        bool raise = false;
        RECORDER_EVENT event = RECORDER_EVENT_ENGINE_ERROR;
        int code = 0;
    };

    // The part of Start under the control lock, once no task is pending.
    int StartRecording(const ConfigMap& main, const std::string& main_text,
                       const std::string* cloud_text, const char* grammar,
                       StartFailure* failure);
    // StopAndRecog and Cancel. A user's stop keeps the blocks still queued, so the final
    // recognition hears the whole recording; the end of speech and a cancel drop them.
    // `method` names the caller in the log; a quiet call logs nothing when not recording.
    int EndRecording(Task task, bool drop_queued, const char* method, bool quiet);
    // Waits, holding no lock, until no stop or cancel task is pending.
    void WaitForTasks();
    // The record thread ran a stop or cancel task.
    void TaskDone();
    // Stops the wrapper's session, if any, after a failed start.
    void StopSession();
    // Detaches the wrapper and releases the core; the kwo_asr code.
    int CloseAsr();

    // Record thread.
    void DrainBlocks() override;
    void RunTasks(_tarvo_recorder_thread& thread) override;
    void RecognizeBlock(const BlockQueue::Entry& block);
    void FinishTask(Task task);

    const AsrApi& api_;
    std::atomic<bool> initialized_{false};
    // Set by the first Release: an engine is not initialized again, since its record thread
    // may still be ending (an init from a callback the release raised would start another).
    std::atomic<bool> released_{false};
    // Changed together with tasks_pending_ under state_mutex_, so that a start never sees a
    // recording ended whose task is not yet counted.
    std::atomic<bool> recording_{false};
    std::mutex state_mutex_;
    std::condition_variable task_done_;
    int tasks_pending_ = 0;
    _tarvo_recorder_callback callbacks_;
    CVuThreadMutex control_;       // Init, Start, Release
    CVuThreadMutex session_lock_;  // asr_ and every use of it
    std::unique_ptr<_tarvo_kwo_asr> asr_;
    std::atomic<bool> asr_present_{false};  // asr_ is set, for Confirm
    std::mutex confirm_mutex_;
    std::string confirm_text_;
    CVuEvent wake_;
    BlockQueue queue_{wake_};
    std::unique_ptr<parlomo::WaveInSystem> wave_in_;
    _tarvo_recorder_device device_;
    _tarvo_recorder_thread thread_{*this};
};

}  // namespace kwo
