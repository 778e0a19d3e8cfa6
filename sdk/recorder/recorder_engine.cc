/*
 * Runs the recorder. Init, Start and Release take the control lock. A start prepares the device
 * and the kwo_asr session wrapper, then opens the device, which queues voice blocks and open and
 * close marks. The record thread drains that queue in order: it feeds each block to real-time
 * recognition and runs stop and cancel tasks when their marks come up. A stop or cancel counts a
 * pending task under state_mutex_, and the record thread's TaskDone uncounts it; a later Start
 * waits for that. Results from kwo_asr calls are gathered under the session lock and reach the
 * callbacks only after that lock is released.
 */
#include "sdk/recorder/recorder_engine.h"

#include <new>

#include "sdk/recorder/recorder_config.h"
#include "sdk/recorder/recorder_log.h"
#include "sdk/recorder/session_reports.h"

namespace kwo {

namespace {
// Method names for the log lines. kRecordThread tags the lines logged by the record thread's
// tasks.
constexpr const char* kInit = "_tarvo_asr_recoder_engine::Init";
constexpr const char* kStart = "_tarvo_asr_recoder_engine::Start";
constexpr const char* kStopAndRecog = "_tarvo_asr_recoder_engine::StopAndRecog";
constexpr const char* kCancel = "_tarvo_asr_recoder_engine::Cancel";
constexpr const char* kConfirm = "_tarvo_asr_recoder_engine::Confirm";
constexpr const char* kLoadGrammar = "_tarvo_asr_recoder_engine::LoadGrammar";
constexpr const char* kUnloadGrammar = "_tarvo_asr_recoder_engine::UnloadGrammar";
constexpr const char* kRelease = "_tarvo_asr_recoder_engine::Release";
constexpr const char* kRecordThread = "_tarvo_recorder_thread::RecordThread";

// Always logs under Start's name; both Start and StartRecording use it to trace their progress.
void Step(const char* text) { RecorderLog(kLogTrace, kStart, text); }
}  // namespace

// device_ takes references to *wave_in_ and queue_, so both are declared before it in the header
// and are built first.
_tarvo_asr_recoder_engine::_tarvo_asr_recoder_engine(
    std::unique_ptr<parlomo::WaveInSystem> wave_in, const AsrApi& api)
    : api_(api), wave_in_(std::move(wave_in)), device_(*wave_in_, queue_) {}

// Release sets released_ even when the engine was never initialized.
_tarvo_asr_recoder_engine::~_tarvo_asr_recoder_engine() { Release(); }

int _tarvo_asr_recoder_engine::Init(const char* config, const AsrRecorderCallbacks* callbacks) {
    ScopedEnterLeave trace(kTagRecorder, kInit);
    // The callback lock before the control lock, the order of a callback that calls in.
    _tarvo_recorder_callback::Exclusive no_callbacks(callbacks_);
    CVuAutoLock control(control_);
    // Checked before released_, so a second Init on a live engine reports already-init rather than
    // failure.
    if (initialized_.load()) return KWO_RECORDER_ALREADY_INIT;
    if (released_.load()) {
        RecorderLog(kLogError, kInit, "the recorder is being released; init after that returned");
        return KWO_RECORDER_FAILED;
    }
    KWO_LOG(kLogTrace, "[%s][%s] recoder init config:%s", kTagRecorder, kInit,
            config ? config : "");
    ConfigMap map;
    // The parsed map is used here only to look for initcapkeys; a malformed config fails before
    // the device is touched.
    if (!ParseConfig(config, &map)) return KWO_RECORDER_CONFIG_INVALID;
    if (!device_.Init()) {
        RecorderLog(kLogError, kInit, "recoder device init failed");
        return KWO_RECORDER_FAILED;
    }
    // With initcapkeys the core is initialized now with the whole config string. Without it, Start
    // creates the wrapper when its own config has a capkey. An existing wrapper is initialized
    // again rather than replaced.
    if (map.count("initcapkeys")) {
        CVuAutoLock lock(session_lock_);
        if (!asr_) {
            asr_.reset(new (std::nothrow) _tarvo_kwo_asr(api_));
            if (!asr_) {
                RecorderLog(kLogError, kInit, "create asr failed, out memory");
                return KWO_RECORDER_NO_MEMORY;
            }
        }
        int rc = asr_->Init(config);
        if (rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] kwo_asr_init failed: %d", kTagRecorder, kInit, rc);
            // Dropping the wrapper leaves asr_present_ false, so Confirm does nothing until a
            // start creates one.
            asr_.reset();
            return KWO_RECORDER_FAILED;
        }
        asr_present_.store(true);
    }
    // Callbacks are set before the record thread starts, so its first pass already has them.
    callbacks_.Set(callbacks);
    RecorderLog(kLogTrace, kInit, "Close Thread Init...");
    // If the thread cannot start, the callbacks and the wrapper are undone so the engine stays
    // uninitialized.
    if (!thread_.Init(&wake_)) {
        callbacks_.Clear();
        CloseAsr();
        return KWO_RECORDER_FAILED;
    }
    RecorderLog(kLogTrace, kInit, "Close Thread Init");
    recording_.store(false);
    initialized_.store(true);
    return KWO_RECORDER_SUCCESS;
}

int _tarvo_asr_recoder_engine::Start(const char* config, const char* grammar) {
    ScopedEnterLeave trace(kTagRecorder, kStart);
    KWO_LOG(kLogTrace, "[%s][%s] Recorder Engine Start... Config:%s", kTagRecorder, kStart,
            config ? config : "");
    // The optional cloud part is split off and parsed, default-filled and rebuilt on its own. All
    // of this runs before any lock, so a bad config is rejected without waiting for a pending
    // task.
    RecorderConfigParts parts = SplitRecorderConfig(config ? config : "");
    ConfigMap main;
    ConfigMap cloud;
    if (!ParseConfig(parts.main.c_str(), &main) ||
        (parts.cloud && !ParseConfig(parts.cloud->c_str(), &cloud))) {
        return KWO_RECORDER_CONFIG_INVALID;
    }
    Step("Recorder Engine Add Default Config");
    AppendRecorderConfigDefault(&main);
    if (parts.cloud) AppendRecorderConfigDefault(&cloud);
    // Values are the core's to check when the session starts.
    Step("Recorder Engine Check Config Valid");
    Step("Recorder Engine Get Config");
    const std::string main_text = RebuildConfig(main);
    const std::string cloud_text = parts.cloud ? RebuildConfig(cloud) : std::string();

    // Inside a callback the record thread (or the caller's own start) may be what a wait
    // would wait for.
    const bool in_callback = callbacks_.InCallbackOnThisThread();
    StartFailure failure;
    int rc;
    // Each pass waits with no lock held until no task is pending, then takes the control lock and
    // rechecks under state_mutex_. Example: a Cancel left tasks_pending_ at 1. The wait returns
    // when FinishTask drops it to 0. If another stop counted a task between the wait and the lock,
    // the pass repeats.
    for (;;) {
        if (!in_callback) WaitForTasks();
        CVuAutoLock control(control_);
        if (!initialized_.load()) {
            rc = KWO_RECORDER_NOT_INIT;
            break;
        }
        {
            std::lock_guard<std::mutex> state(state_mutex_);
            if (recording_.load()) {
                RecorderLog(kLogError, kStart, "asr recorder is already start");
                rc = KWO_RECORDER_ALREADY_RECORDING;
                break;
            }
            if (tasks_pending_ > 0) {
                // continue ends the loop body, releasing the control lock before waiting again.
                if (!in_callback) continue;  // another stop came first: wait for it too
                RecorderLog(kLogError, kStart,
                            "a stop or cancel task has not finished; start from its "
                            "RECORDER_EVENT_TASK_FINISH callback");
                rc = KWO_RECORDER_IN_CALLBACK;
                break;
            }
        }
        // A null cloud pointer tells StartRecording there was no cloud part, distinct from an
        // empty one.
        rc = StartRecording(main, main_text, parts.cloud ? &cloud_text : nullptr, grammar,
                            &failure);
        break;
    }
    // Outside the control lock: the callback may start again.
    if (failure.raise) callbacks_.SdkErrCallback(failure.event, failure.code);
    return rc;
}

int _tarvo_asr_recoder_engine::StartRecording(const ConfigMap& main,
                                              const std::string& main_text,
                                              const std::string* cloud_text,
                                              const char* grammar, StartFailure* failure) {
    Step("DataQueue ClearVoiceData");
    // Entries left from an earlier recording are dropped so they are not recognized in this
    // session. Reset forgets a confirm asked for before this start.
    queue_.Clear();
    Step("Thread Reset");
    thread_.Reset();
    Step("Device Prepare");
    // StopSession stops a wrapper session only when one is open, that is when session_id() is not
    // -1.
    if (!device_.Prepare(main_text.c_str())) {
        StopSession();
        *failure = {true, RECORDER_EVENT_DEVICE_ERROR, -1};
        RecorderLog(kLogError, kStart, "device preparation failed");
        return KWO_RECORDER_FAILED;
    }

    {
        CVuAutoLock lock(session_lock_);
        Step("Get Value By Key");
        // A start without capkey records without recognition. Any wrapper is closed, including one
        // Init created, which also clears asr_present_ and any confirm text.
        auto capkey = main.find("capkey");
        if (capkey == main.end()) {
            Step("No capkey");
            if (asr_) {
                Step("Close ASR");
                int rc = CloseAsr();
                if (rc != 0) {
                    *failure = {true, RECORDER_EVENT_ENGINE_ERROR, rc};
                    KWO_LOG(kLogError, "[%s][%s] kwo_asr_release failed: %d", kTagRecorder,
                            kStart, rc);
                    return KWO_RECORDER_FAILED;
                }
            }
        } else {
            KWO_LOG(kLogTrace, "[%s][%s] capkey:%s", kTagRecorder, kStart,
                    capkey->second.c_str());
            // An existing wrapper is kept as it is and is not initialized again with this start's
            // config.
            if (!asr_) {
                asr_.reset(new (std::nothrow) _tarvo_kwo_asr(api_));
                if (!asr_) {
                    RecorderLog(kLogError, kStart, "create asr failed, out memory");
                    return KWO_RECORDER_NO_MEMORY;
                }
                Step("Asr Init");
                int rc = asr_->Init(main_text.c_str());
                if (rc != 0) {
                    asr_.reset();
                    *failure = {true, RECORDER_EVENT_ENGINE_ERROR, rc};
                    KWO_LOG(kLogError, "[%s][%s] kwo_asr_init failed: %d", kTagRecorder, kStart,
                            rc);
                    return KWO_RECORDER_FAILED;
                }
                asr_present_.store(true);
            }
        }
        if (asr_) {
            Step("Asr SetGrammarData");
            if (grammar != nullptr) asr_->SetGrammarData(grammar);
            std::string session = main_text;
            // The session config is the main text, joined by "#" to the cloud text when there is
            // one. Example: main M and cloud C give "M#C".
            if (cloud_text != nullptr) session += "#" + *cloud_text;
            int rc = asr_->SessionStart(session);
            if (rc != 0) {
                *failure = {true, RECORDER_EVENT_ENGINE_ERROR, rc};
                KWO_LOG(kLogError, "[%s][%s] kwo_asr_session_start failed(%d)", kTagRecorder,
                        kStart, rc);
                return KWO_RECORDER_FAILED;
            }
        }
    }

    Step("Device Open...");
    // Recording from here on, so that a stop from the callback of the device's opening
    // (on the record thread, perhaps before Open returns) is taken.
    {
        // Set under state_mutex_, like every change paired with tasks_pending_.
        std::lock_guard<std::mutex> state(state_mutex_);
        recording_.store(true);
    }
    if (!device_.Open()) {
        {
            std::lock_guard<std::mutex> state(state_mutex_);
            // Unless a stop from that callback took the recording and queued its task.
            recording_.store(false);
        }
        Step("Device Open Failed.");
        StopSession();
        *failure = {true, RECORDER_EVENT_DEVICE_ERROR, -1};
        RecorderLog(kLogError, kStart, "device open failed");
        return KWO_RECORDER_FAILED;
    }
    Step("Engine Start Success");
    return KWO_RECORDER_SUCCESS;
}

// A user stop keeps the queued blocks (drop_queued false) and logs when nothing is recording.
int _tarvo_asr_recoder_engine::StopAndRecog() {
    return EndRecording(Task::kStopAndRecog, false, kStopAndRecog, false);
}

// A cancel drops the queued blocks, since no recognition follows.
int _tarvo_asr_recoder_engine::Cancel() {
    return EndRecording(Task::kCancel, true, kCancel, false);
}

// Only one caller ends a recording. Clearing recording_ and counting the task happen in the same
// critical section. Example: an end of speech and a user stop race. The first sets recording_
// false and tasks_pending_ to 1; the second finds recording_ false and returns not-recording
// without counting.
int _tarvo_asr_recoder_engine::EndRecording(Task task, bool drop_queued, const char* method,
                                            bool quiet) {
    ScopedEnterLeave trace(kTagRecorder, method);
    {
        std::lock_guard<std::mutex> state(state_mutex_);
        if (!recording_.load()) {
            if (!quiet) RecorderLog(kLogError, method, "recorder is no begin");
            return KWO_RECORDER_NOT_RECORDING;
        }
        recording_.store(false);
        ++tasks_pending_;
    }
    // Returns once the device's last block and its close are queued, so the task queued
    // next comes after them. Safe inside a callback: the device's thread calls none.
    if (!device_.Close()) RecorderLog(kLogError, method, "recorder cancel record failed.");
    // The clear runs after Close returns, so it also covers what the device queued while closing.
    if (drop_queued) queue_.Clear();
    const auto kind = task == Task::kStopAndRecog ? BlockQueue::Entry::kStopAndRecog
                                                  : BlockQueue::Entry::kCancel;
    // A mark that could not be queued never reaches the record thread. Its count is undone here,
    // or a waiting Start would wait for ever.
    if (!queue_.PushMark(kind)) {
        RecorderLog(kLogError, method, "no memory to queue the task; it ends here");
        TaskDone();
    }
    // Succeeds even when the device close failed; the task is still counted and queued.
    return KWO_RECORDER_SUCCESS;
}

void _tarvo_asr_recoder_engine::WaitForTasks() {
    std::unique_lock<std::mutex> state(state_mutex_);
    // The predicate form rechecks the count after each wakeup. Release zeroes the count and
    // notifies, so a waiter also wakes on release.
    task_done_.wait(state, [this] { return tasks_pending_ == 0; });
}

void _tarvo_asr_recoder_engine::TaskDone() {
    {
        std::lock_guard<std::mutex> state(state_mutex_);
        // The guard keeps the count from going below zero when a task finishes after Release has
        // already zeroed it.
        if (tasks_pending_ > 0) --tasks_pending_;
    }
    task_done_.notify_all();
}

int _tarvo_asr_recoder_engine::Confirm(const AsrConfirmInfo* info) {
    ScopedEnterLeave trace(kTagRecorder, kConfirm);
    // Only the flag and the text: the record thread may be in a recognition for seconds.
    if (asr_present_.load()) {
        // Missing or empty text keeps whatever confirm text was stored before.
        if (info != nullptr && info->text != nullptr && info->text[0] != '\0') {
            std::lock_guard<std::mutex> lock(confirm_mutex_);
            confirm_text_ = info->text;
        }
        thread_.RequestConfirm();
        // Waking the event runs the confirm on the thread's next pass instead of after its 10 ms
        // timeout.
        wake_.Set();
        RecorderLog(kLogError, kConfirm, "send confirm event");
    }
    return KWO_RECORDER_SUCCESS;
}

int _tarvo_asr_recoder_engine::LoadGrammar(const char* config, const char* grammar,
                                           uint32_t* grammar_id) {
    ScopedEnterLeave trace(kTagRecorder, kLoadGrammar);
    // Grammar calls go straight to the core, with no engine lock and no init check. Their errors
    // are raised on the caller's thread.
    int rc = api_.load_grammar(config, grammar, grammar_id);
    if (rc != 0) {
        callbacks_.SdkErrCallback(RECORDER_EVENT_ENGINE_ERROR, rc);
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_load_grammar return %d", kTagRecorder,
                kLoadGrammar, rc);
        return KWO_RECORDER_FAILED;
    }
    return KWO_RECORDER_SUCCESS;
}

int _tarvo_asr_recoder_engine::UnloadGrammar(uint32_t grammar_id) {
    ScopedEnterLeave trace(kTagRecorder, kUnloadGrammar);
    int rc = api_.unload_grammar(grammar_id);
    if (rc != 0) {
        callbacks_.SdkErrCallback(RECORDER_EVENT_ENGINE_ERROR, rc);
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_unload_grammar return %d", kTagRecorder,
                kUnloadGrammar, rc);
        return KWO_RECORDER_FAILED;
    }
    return KWO_RECORDER_SUCCESS;
}

int _tarvo_asr_recoder_engine::Release() {
    {
        CVuAutoLock control(control_);
        // Set before the init check, so Init fails after any Release, even one on an engine that
        // was never initialized.
        released_.store(true);
        if (!initialized_.load()) return KWO_RECORDER_NOT_INIT;
        // From here every call, a callback's among them, finds the recorder not initialized.
        initialized_.store(false);
        // A quiet cancel that only counts and queues its task when a recording is running. The
        // record thread's final pass then reports it with RECORDER_EVENT_TASK_FINISH.
        EndRecording(Task::kCancel, true, kRelease, true);
    }
    ScopedEnterLeave trace(kTagRecorder, kRelease);
    // Not under the control lock: the record thread's callbacks may still call in.
    device_.Close();  // a device that ended by itself is still to be closed
    // The thread is joined before the wrapper is closed, so its final pass can still cancel the
    // session through asr_.
    thread_.Release();
    CloseAsr();
    // Callbacks are cleared only after the thread has finished its final pass, which calls them.
    callbacks_.Clear();
    {
        std::lock_guard<std::mutex> state(state_mutex_);
        recording_.store(false);
        // Zeroing the count and notifying wakes a Start blocked in WaitForTasks. It then finds the
        // engine not initialized.
        tasks_pending_ = 0;
    }
    task_done_.notify_all();
    return KWO_RECORDER_SUCCESS;
}

void _tarvo_asr_recoder_engine::StopSession() {
    CVuAutoLock lock(session_lock_);
    if (asr_ && asr_->session_id() != -1) asr_->SessionStop();
}

int _tarvo_asr_recoder_engine::CloseAsr() {
    CVuAutoLock lock(session_lock_);
    // Moving the wrapper out makes asr_ null at once for every other user. The core is closed
    // while the session lock is still held. Returns 0 when there was no wrapper.
    std::unique_ptr<_tarvo_kwo_asr> asr = std::move(asr_);
    asr_present_.store(false);
    {
        std::lock_guard<std::mutex> confirm(confirm_mutex_);
        confirm_text_.clear();
    }
    return asr ? asr->Close() : 0;
}

void _tarvo_asr_recoder_engine::DrainBlocks() {
    // Pops until the queue is empty, handling entries in queue order. A stop or cancel mark
    // therefore runs after every block queued before it.
    while (std::optional<BlockQueue::Entry> entry = queue_.Pop()) {
        switch (entry->kind) {
            case BlockQueue::Entry::kDeviceOpened:
                callbacks_.EventChangeCallback(RECORDER_EVENT_BEGIN_RECORD);
                break;
            case BlockQueue::Entry::kDeviceClosed:
                callbacks_.EventChangeCallback(RECORDER_EVENT_END_RECORD);
                break;
            case BlockQueue::Entry::kVoice:
                RecognizeBlock(*entry);
                break;
            case BlockQueue::Entry::kStopAndRecog:
                FinishTask(Task::kStopAndRecog);
                break;
            case BlockQueue::Entry::kCancel:
                FinishTask(Task::kCancel);
                break;
        }
    }
}

void _tarvo_asr_recoder_engine::RecognizeBlock(const BlockQueue::Entry& block) {
    // The time is taken before waiting for the session lock, so that wait is not counted against
    // the block.
    const auto taken = _tarvo_kwo_asr::Clock::now();
    const auto length = static_cast<uint32_t>(block.size());
    SessionReports reports(api_);
    bool end_of_speech = false;
    {
        CVuAutoLock lock(session_lock_);
        if (asr_) {
            end_of_speech = asr_->RealTimeRecog(block.data(), length, taken, &reports) ==
                            _tarvo_kwo_asr::RealTimeOutcome::kStopAndRecog;
        }
    }
    // Results are raised after the session lock is released, and the raw block is passed to the
    // caller after them. Without a wrapper, only the raw block is passed.
    reports.Raise(callbacks_);
    callbacks_.VoiceDataCallback(block.data(), length);
    // Whoever ends the utterance first: a stop from a callback above, or from another
    // thread, already queued its task, and this one has nothing left to end.
    if (end_of_speech) EndRecording(Task::kStopAndRecog, true, kStopAndRecog, true);
}

// A stop runs the final recognition and a cancel cancels the core's task. Both are skipped when no
// wrapper is left.
void _tarvo_asr_recoder_engine::FinishTask(Task task) {
    SessionReports reports(api_);
    {
        CVuAutoLock lock(session_lock_);
        if (asr_ && task == Task::kStopAndRecog && asr_->Recog(&reports) != 0) {
            RecorderLog(kLogError, kRecordThread, "recorder stop and recog task failed.");
        }
        if (asr_ && task == Task::kCancel && asr_->TaskCancel() != 0) {
            RecorderLog(kLogError, kRecordThread, "recorder cancel asr task failed.");
        }
    }
    reports.Raise(callbacks_);
    // Before the task's event, so that a start from its callback finds nothing pending.
    TaskDone();
    callbacks_.EventChangeCallback(RECORDER_EVENT_TASK_FINISH);
}

void _tarvo_asr_recoder_engine::RunTasks(_tarvo_recorder_thread& thread) {
    // TakeConfirm clears the flag, so each request runs at most once. A request made during the
    // run is taken on the next pass.
    if (!thread.TakeConfirm()) return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(confirm_mutex_);
        // The text is copied so that Confirm can replace it while the core call runs. It may be
        // empty if no text was ever given.
        text = confirm_text_;
    }
    SessionReports reports(api_);
    {
        CVuAutoLock lock(session_lock_);
        if (asr_) asr_->ConfirmResult(text, &reports);
    }
    reports.Raise(callbacks_);
}

}  // namespace kwo
