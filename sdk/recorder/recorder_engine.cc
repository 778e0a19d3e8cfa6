#include "sdk/recorder/recorder_engine.h"

#include <new>

#include "sdk/common/config_map.h"
#include "sdk/recorder/recorder_config.h"
#include "sdk/recorder/recorder_log.h"

namespace kwo {

namespace {
constexpr const char* kInit = "_tarvo_asr_recoder_engine::Init";
constexpr const char* kStart = "_tarvo_asr_recoder_engine::Start";
constexpr const char* kStopAndRecog = "_tarvo_asr_recoder_engine::StopAndRecog";
constexpr const char* kCancel = "_tarvo_asr_recoder_engine::Cancel";
constexpr const char* kConfirm = "_tarvo_asr_recoder_engine::Confirm";
constexpr const char* kLoadGrammar = "_tarvo_asr_recoder_engine::LoadGrammar";
constexpr const char* kUnloadGrammar = "_tarvo_asr_recoder_engine::UnloadGrammar";
constexpr const char* kRelease = "_tarvo_asr_recoder_engine::Release";
constexpr const char* kRecordThread = "_tarvo_recorder_thread::RecordThread";

void Step(const char* text) { RecorderLog(kLogTrace, kStart, text); }
}  // namespace

_tarvo_asr_recoder_engine::_tarvo_asr_recoder_engine(
    std::unique_ptr<parlomo::WaveInSystem> wave_in, const AsrApi& api)
    : api_(api), wave_in_(std::move(wave_in)), device_(*wave_in_, queue_, callbacks_, wake_) {}

_tarvo_asr_recoder_engine::~_tarvo_asr_recoder_engine() { Release(); }

int _tarvo_asr_recoder_engine::Init(const char* config, const AsrRecorderCallbacks* callbacks) {
    ScopedEnterLeave trace(kTagRecorder, kInit);
    CVuAutoLock control(control_);
    if (initialized_.load()) return KWO_RECORDER_ALREADY_INIT;
    KWO_LOG(kLogTrace, "[%s][%s] recoder init config:%s", kTagRecorder, kInit,
            config ? config : "");
    ConfigMap map;
    if (!ParseConfig(config, &map)) return KWO_RECORDER_CONFIG_INVALID;
    if (!device_.Init()) {
        RecorderLog(kLogError, kInit, "recoder device init failed");
        return KWO_RECORDER_FAILED;
    }
    if (map.count("initcapkeys")) {
        CVuAutoLock lock(asr_lock_);
        if (!asr_) {
            asr_.reset(new (std::nothrow) _tarvo_kwo_asr(api_, callbacks_));
            if (!asr_) {
                RecorderLog(kLogError, kInit, "create asr failed, out memory");
                return KWO_RECORDER_NO_MEMORY;
            }
        }
        int rc = asr_->Init(config);
        if (rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] kwo_asr_init failed: %d", kTagRecorder, kInit, rc);
            asr_.reset();
            return KWO_RECORDER_FAILED;
        }
    }
    callbacks_.Set(callbacks);
    RecorderLog(kLogTrace, kInit, "Close Thread Init...");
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
    CVuAutoLock control(control_);
    KWO_LOG(kLogTrace, "[%s][%s] Recorder Engine Start... Config:%s", kTagRecorder, kStart,
            config ? config : "");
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

    if (recording_.load()) {
        RecorderLog(kLogError, kStart, "asr recorder is already start");
        return KWO_RECORDER_ALREADY_RECORDING;
    }
    if (!thread_.OnWorker()) {
        std::unique_lock<std::mutex> lock(task_mutex_);
        task_done_.wait(lock, [this] { return tasks_pending_ == 0; });
    }
    if (close_pending_.exchange(kNoClose) != kNoClose) device_.Close();

    Step("DataQueue ClearVoiceData");
    queue_.Clear();
    Step("Thread Reset");
    thread_.Reset();
    Step("Device Prepare");
    if (!device_.Prepare(main_text.c_str())) {
        StopSession();
        callbacks_.SdkErrCallback(RECORDER_EVENT_DEVICE_ERROR, -1);
        RecorderLog(kLogError, kStart, "device preparation failed");
        return KWO_RECORDER_FAILED;
    }

    {
        CVuAutoLock lock(asr_lock_);
        Step("Get Value By Key");
        auto capkey = main.find("capkey");
        if (capkey == main.end()) {
            Step("No capkey");
            if (asr_) {
                Step("Close ASR");
                int rc = CloseAsr();
                if (rc != 0) {
                    callbacks_.SdkErrCallback(RECORDER_EVENT_ENGINE_ERROR, rc);
                    KWO_LOG(kLogError, "[%s][%s] kwo_asr_release failed: %d", kTagRecorder,
                            kStart, rc);
                    return KWO_RECORDER_FAILED;
                }
            }
        } else {
            KWO_LOG(kLogTrace, "[%s][%s] capkey:%s", kTagRecorder, kStart,
                    capkey->second.c_str());
            if (!asr_) {
                asr_.reset(new (std::nothrow) _tarvo_kwo_asr(api_, callbacks_));
                if (!asr_) {
                    RecorderLog(kLogError, kStart, "create asr failed, out memory");
                    return KWO_RECORDER_NO_MEMORY;
                }
                Step("Asr Init");
                int rc = asr_->Init(main_text.c_str());
                if (rc != 0) {
                    asr_.reset();
                    callbacks_.SdkErrCallback(RECORDER_EVENT_ENGINE_ERROR, rc);
                    KWO_LOG(kLogError, "[%s][%s] kwo_asr_init failed: %d", kTagRecorder, kStart,
                            rc);
                    return KWO_RECORDER_FAILED;
                }
            }
        }
        if (asr_) {
            Step("Asr SetGrammarData");
            if (grammar != nullptr) asr_->SetGrammarData(grammar);
            std::string session = main_text;
            if (parts.cloud) session += "#" + cloud_text;
            int rc = asr_->SessionStart(session);
            if (rc != 0) {
                callbacks_.SdkErrCallback(RECORDER_EVENT_ENGINE_ERROR, rc);
                KWO_LOG(kLogError, "[%s][%s] kwo_asr_session_start failed(%d)", kTagRecorder,
                        kStart, rc);
                return KWO_RECORDER_FAILED;
            }
        }
    }

    Step("Device Open...");
    // Recording from here on, so that a stop from the callback of the device's opening
    // (on the device's thread, perhaps before Open returns) is taken.
    recording_.store(true);
    if (!device_.Open()) {
        recording_.store(false);
        Step("Device Open Failed.");
        StopSession();
        callbacks_.SdkErrCallback(RECORDER_EVENT_DEVICE_ERROR, -1);
        RecorderLog(kLogError, kStart, "device open failed");
        return KWO_RECORDER_FAILED;
    }
    Step("Engine Start Success");
    return KWO_RECORDER_SUCCESS;
}

int _tarvo_asr_recoder_engine::StopAndRecog() {
    return EndRecording(Task::kStopAndRecog, false, kStopAndRecog);
}

int _tarvo_asr_recoder_engine::Cancel() { return EndRecording(Task::kCancel, true, kCancel); }

int _tarvo_asr_recoder_engine::EndRecording(Task task, bool drop_queued, const char* method) {
    ScopedEnterLeave trace(kTagRecorder, method);
    if (!recording_.exchange(false)) {
        RecorderLog(kLogError, method, "recorder is no begin");
        return KWO_RECORDER_NOT_RECORDING;
    }
    if (callbacks_.InCallbackOnThisThread()) {
        // The device's thread may be waiting for the callback lock this thread holds.
        close_pending_.store(drop_queued ? kCloseAndDrop : kClose);
    } else if (!device_.Close()) {
        RecorderLog(kLogError, method, "recorder cancel record failed.");
    }
    if (drop_queued) queue_.Clear();
    {
        std::lock_guard<std::mutex> lock(task_mutex_);
        ++tasks_pending_;
    }
    if (task == Task::kStopAndRecog) {
        thread_.RequestStopAndRecog();
    } else {
        thread_.RequestCancel();
    }
    wake_.Set();
    return KWO_RECORDER_SUCCESS;
}

void _tarvo_asr_recoder_engine::TaskDone() {
    {
        std::lock_guard<std::mutex> lock(task_mutex_);
        if (tasks_pending_ > 0) --tasks_pending_;
    }
    task_done_.notify_all();
}

int _tarvo_asr_recoder_engine::Confirm(const AsrConfirmInfo* info) {
    ScopedEnterLeave trace(kTagRecorder, kConfirm);
    CVuAutoLock lock(asr_lock_);
    if (asr_) {
        if (info != nullptr && info->text != nullptr && info->text[0] != '\0') {
            asr_->SetConfirmText(info->text);
        }
        thread_.RequestConfirm();
        wake_.Set();
        RecorderLog(kLogError, kConfirm, "send confirm event");
    }
    return KWO_RECORDER_SUCCESS;
}

int _tarvo_asr_recoder_engine::LoadGrammar(const char* config, const char* grammar,
                                           uint32_t* grammar_id) {
    ScopedEnterLeave trace(kTagRecorder, kLoadGrammar);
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
    CVuAutoLock control(control_);
    if (!initialized_.load()) return KWO_RECORDER_NOT_INIT;
    ScopedEnterLeave trace(kTagRecorder, kRelease);
    if (recording_.load()) Cancel();
    callbacks_.Clear();
    device_.Close();
    close_pending_.store(kNoClose);
    thread_.Release();
    CloseAsr();
    initialized_.store(false);
    recording_.store(false);
    return KWO_RECORDER_SUCCESS;
}

void _tarvo_asr_recoder_engine::StopSession() {
    CVuAutoLock lock(asr_lock_);
    if (asr_ && asr_->session_id() != -1) asr_->SessionStop();
}

int _tarvo_asr_recoder_engine::CloseAsr() {
    CVuAutoLock lock(asr_lock_);
    std::unique_ptr<_tarvo_kwo_asr> asr = std::move(asr_);
    return asr ? asr->Close() : 0;
}

void _tarvo_asr_recoder_engine::DrainBlocks() {
    const int pending = close_pending_.exchange(kNoClose);
    if (pending != kNoClose) {
        device_.Close();
        // Recorded after the cancel but before the close.
        if (pending == kCloseAndDrop) queue_.Clear();
    }
    while (std::optional<BlockQueue::Block> block = queue_.Pop()) {
        const auto taken = _tarvo_kwo_asr::Clock::now();
        const auto length = static_cast<uint32_t>(block->size());
        bool end_of_speech = false;
        {
            CVuAutoLock lock(asr_lock_);
            if (asr_) {
                end_of_speech = asr_->RealTimeRecog(block->data(), length, taken) ==
                                _tarvo_kwo_asr::RealTimeOutcome::kStopAndRecog;
            }
        }
        callbacks_.VoiceDataCallback(block->data(), length);
        // Outside the session lock: closing the device waits for the device's thread, whose
        // callbacks may call into the recorder.
        if (end_of_speech) EndRecording(Task::kStopAndRecog, true, kStopAndRecog);
    }
}

void _tarvo_asr_recoder_engine::RunTasks(_tarvo_recorder_thread& thread) {
    CVuAutoLock lock(asr_lock_);
    if (!asr_) {
        // Nothing to recognize or cancel; the task still ends with its event, which tells
        // the caller that every recorded block has been delivered.
        const bool stopped = thread.TakeStopAndRecog();
        const bool cancelled = thread.TakeCancel();
        for (int i = 0; i < int(stopped) + int(cancelled); ++i) {
            TaskDone();
            callbacks_.EventChangeCallback(RECORDER_EVENT_TASK_FINISH);
        }
        return;
    }
    if (thread.TakeConfirm()) asr_->ConfirmResult();
    if (thread.TakeStopAndRecog()) {
        if (asr_->Recog() != 0) {
            RecorderLog(kLogError, kRecordThread, "recorder stop and recog task failed.");
        }
        TaskDone();
        callbacks_.EventChangeCallback(RECORDER_EVENT_TASK_FINISH);
    }
    if (thread.TakeCancel()) {
        if (asr_->TaskCancel() != 0) {
            RecorderLog(kLogError, kRecordThread, "recorder cancel asr task failed.");
        }
        TaskDone();
        callbacks_.EventChangeCallback(RECORDER_EVENT_TASK_FINISH);
    }
}

}  // namespace kwo
