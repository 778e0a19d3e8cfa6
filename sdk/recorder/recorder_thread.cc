#include "sdk/recorder/recorder_thread.h"

#include <system_error>

#include "sdk/recorder/recorder_log.h"

namespace kwo {

namespace {
constexpr const char* kInit = "_tarvo_recorder_thread::Init";
constexpr const char* kReset = "_tarvo_recorder_thread::Reset";
constexpr const char* kRelease = "_tarvo_recorder_thread::Release";
constexpr const char* kRecordThread = "_tarvo_recorder_thread::RecordThread";
}  // namespace

bool _tarvo_recorder_thread::Init(CVuEvent* wake) {
    ScopedEnterLeave trace(kTagRecorder, kInit);
    wake_ = wake;
    quit_.store(false);
    Reset();
    try {
        worker_ = std::thread([this] { RecordThread(); });
    } catch (const std::system_error& e) {
        KWO_LOG(kLogError, "[%s][%s] the record thread could not start: %s", kTagRecorder, kInit,
                e.what());
        return false;
    }
    return true;
}

void _tarvo_recorder_thread::Reset() {
    ScopedEnterLeave trace(kTagRecorder, kReset);
    confirm_.store(false);
}

void _tarvo_recorder_thread::Release() {
    if (wake_ == nullptr && !worker_.joinable()) return;
    ScopedEnterLeave trace(kTagRecorder, kRelease);
    if (wake_ != nullptr) {
        quit_.store(true);
        wake_->Set();
    }
    if (worker_.joinable()) {
        if (OnWorker()) {
            // The engine refuses a release from a callback; never wait for this very thread.
            RecorderLog(kLogError, kRelease, "release from the record thread, not waiting");
            worker_.detach();
            return;
        }
        worker_.join();
    }
    wake_ = nullptr;
}

void _tarvo_recorder_thread::RecordThread() {
    ScopedEnterLeave trace(kTagRecorder, kRecordThread);
    worker_id_.store(std::this_thread::get_id());
    while (true) {
        // Read before the pass: a quit asked for after everything it must see was queued
        // still gets one whole pass over it.
        const bool quitting = quit_.load();
        if (!quitting) wake_->Wait(kWakeMilliseconds);
        work_.DrainBlocks();
        work_.RunTasks(*this);
        if (quitting) break;
    }
    quit_.store(false);
}

}  // namespace kwo
