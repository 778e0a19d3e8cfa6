/*
 * Each callback entry logs its arguments, holds the re-entrant lock through Hold, and calls the
 * caller's function for that kind, if one is set, with its user data. Set replaces the whole
 * record under the same lock. While a Hold lives it records this thread as the lock's owner, and
 * restores the previous owner when it ends. So when a callback calls back in and holds the lock
 * again on the same thread, InCallbackOnThisThread stays true until the outermost Hold ends.
 */
#include "sdk/recorder/recorder_callback.h"

#include "sdk/recorder/recorder_log.h"

namespace kwo {

_tarvo_recorder_callback::Hold::Hold(_tarvo_recorder_callback& holder) : holder_(holder) {
    holder_.mutex_.Lock();
    // On a nested hold this saves this thread's own id; on the outermost hold it saves the empty
    // id.
    previous_owner_ = holder_.owner_.load();
    holder_.owner_.store(std::this_thread::get_id());
}

_tarvo_recorder_callback::Hold::~Hold() {
    // The owner is restored before unlocking. Otherwise another thread could take the lock and
    // store its id, and this restore would overwrite it.
    holder_.owner_.store(previous_owner_);
    holder_.mutex_.Unlock();
}

bool _tarvo_recorder_callback::InCallbackOnThisThread() const {
    // Only Hold sets owner_, so a thread that holds just Exclusive is not counted as inside a
    // callback.
    return owner_.load() == std::this_thread::get_id();
}

void _tarvo_recorder_callback::EventChangeCallback(RECORDER_EVENT event) {
    KWO_LOG(kLogTrace, "[%s][%s] EventChangeCallback eRecorderEvent:%d", kTagRecorder,
            "_tarvo_recorder_callback::EventChangeCallback", static_cast<int>(event));
    Hold hold(*this);
    // With no function set, the event is dropped silently.
    if (slots_.event) slots_.event(event, slots_.event_user_data);
}

void _tarvo_recorder_callback::VoiceDataCallback(const void* data, uint32_t length) {
    KWO_LOG(kLogTrace, "[%s][%s] VoiceDataCallback voice len:%d", kTagRecorder,
            "_tarvo_recorder_callback::VoiceDataCallback", static_cast<int>(length));
    Hold hold(*this);
    if (slots_.voice_data) slots_.voice_data(data, length, slots_.voice_data_user_data);
}

void _tarvo_recorder_callback::RecogFinishCallback(AsrRecogResult* result) {
    KWO_LOG(kLogTrace, "[%s][%s] RecogFinishCallback pResult:0x%x ResultItemCount:%d",
            kTagRecorder, "_tarvo_recorder_callback::RecogFinishCallback",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(result)),
            result ? static_cast<int>(result->count) : 0);
    Hold hold(*this);
    if (slots_.recog_finish) {
        // The finish slot always receives RECORDER_EVENT_RECOGNIZE_COMPLETE, whatever the result.
        slots_.recog_finish(RECORDER_EVENT_RECOGNIZE_COMPLETE, result,
                            slots_.recog_finish_user_data);
    }
}

void _tarvo_recorder_callback::RecogProcessCallback(AsrRecogResult* result) {
    KWO_LOG(kLogTrace, "[%s][%s] RecogProcessCallback pResult:0x%x ResultItemCount:%d",
            kTagRecorder, "_tarvo_recorder_callback::RecogProcessCallback",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(result)),
            result ? static_cast<int>(result->count) : 0);
    Hold hold(*this);
    if (slots_.recog_process) {
        slots_.recog_process(RECORDER_EVENT_RECOGNIZE_PROCESS, result,
                             slots_.recog_process_user_data);
    }
}

void _tarvo_recorder_callback::SdkErrCallback(RECORDER_EVENT event, int code) {
    KWO_LOG(kLogTrace, "[%s][%s] SdkErrCallback eEvent:%d eRet:%d", kTagRecorder,
            "_tarvo_recorder_callback::SdkErrCallback", static_cast<int>(event), code);
    Hold hold(*this);
    if (slots_.error) slots_.error(event, code, slots_.error_user_data);
}

void _tarvo_recorder_callback::Set(const AsrRecorderCallbacks* callbacks) {
    Hold hold(*this);
    // The record is copied, so the caller's struct need not outlive this call. Null zeroes every
    // function and user data.
    slots_ = callbacks ? *callbacks : AsrRecorderCallbacks{};
}

void _tarvo_recorder_callback::Clear() { Set(nullptr); }

}  // namespace kwo
