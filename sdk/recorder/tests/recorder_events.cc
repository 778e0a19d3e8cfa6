/*
 * Gathers what the recorder's C callbacks report into one thread-safe record that tests can wait
 * on and read. Callbacks() fills every user-data slot with this object, so each static On*
 * function casts it back. Event, finish, process and error callbacks become Reports through Add,
 * while voice data is appended to a byte buffer together with each chunk's length. All state is
 * guarded by mutex_, and every change notifies changed_, which the Wait methods block on. The
 * object must outlive the recorder's use of the callbacks, because the record holds raw pointers
 * to it.
 */
#include "sdk/recorder/tests/recorder_events.h"

#include <algorithm>

namespace recordertest {

namespace {
// Returns "" when there is no result, no candidate, or a null first text, so a std::string is
// never built from a null pointer.
std::string FirstText(const AsrRecogResult* result) {
    if (result == nullptr || result->count == 0 || result->items[0].text == nullptr) return "";
    return result->items[0].text;
}
}  // namespace

AsrRecorderCallbacks RecorderEvents::Callbacks() {
    // The braces zero every field, so any callback slot not set below is null.
    AsrRecorderCallbacks callbacks{};
    callbacks.event = OnEvent;
    callbacks.event_user_data = this;
    callbacks.voice_data = OnVoice;
    callbacks.voice_data_user_data = this;
    callbacks.recog_finish = OnFinish;
    callbacks.recog_finish_user_data = this;
    callbacks.error = OnError;
    callbacks.error_user_data = this;
    callbacks.recog_process = OnProcess;
    callbacks.recog_process_user_data = this;
    return callbacks;
}

void RecorderEvents::OnReport(std::function<void(const Report&)> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    action_ = std::move(action);
}

void RecorderEvents::Add(Report report) {
    // The action is copied under the lock but called outside it, so it can call Reports() or a
    // Wait method without deadlocking on the non-recursive mutex. While it runs, the current
    // report is not yet in reports_.
    std::function<void(const Report&)> action;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        action = action_;
    }
    if (action) action(report);
    // The lock is taken again after the action. Another thread's report may be stored in between,
    // so reports_ follows the order in which threads reach this line.
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
}

void RecorderEvents::OnEvent(RECORDER_EVENT event, void* self) {
    static_cast<RecorderEvents*>(self)->Add({Report::kEvent, event, 0, ""});
}

int RecorderEvents::OnVoice(const void* data, uint32_t length, void* self) {
    auto* events = static_cast<RecorderEvents*>(self);
    // Voice data bypasses Add. It never reaches the OnReport action and adds nothing to reports_,
    // but it still notifies so that WaitForVoice wakes.
    std::lock_guard<std::mutex> lock(events->mutex_);
    events->voice_.append(static_cast<const char*>(data), length);
    events->voice_lengths_.push_back(length);
    events->changed_.notify_all();
    return 0;
}

void RecorderEvents::OnFinish(RECORDER_EVENT event, AsrRecogResult* result, void* self) {
    static_cast<RecorderEvents*>(self)->Add({Report::kFinish, event, 0, FirstText(result)});
}

void RecorderEvents::OnProcess(RECORDER_EVENT event, AsrRecogResult* result, void* self) {
    static_cast<RecorderEvents*>(self)->Add({Report::kProcess, event, 0, FirstText(result)});
}

void RecorderEvents::OnError(RECORDER_EVENT event, int code, void* self) {
    static_cast<RecorderEvents*>(self)->Add({Report::kError, event, code, ""});
}

bool RecorderEvents::WaitUntil(const std::function<bool(const std::vector<Report>&)>& done,
                               std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    // `done` runs while mutex_ is held, so it must not call Reports() or any other locking member.
    // The predicate is checked before the first wait, so a condition that already holds returns at
    // once.
    return changed_.wait_for(lock, bound, [&] { return done(reports_); });
}

bool RecorderEvents::WaitForEvent(RECORDER_EVENT event, int count, std::chrono::seconds bound) {
    return WaitUntil(
        [&](const std::vector<Report>& reports) {
            // Error reports are left out of the count. With count=2, for example, the wait lasts
            // until the second matching event.
            return std::count_if(reports.begin(), reports.end(), [&](const Report& r) {
                       return r.kind != Report::kError && r.event == event;
                   }) >= count;
        },
        bound);
}

bool RecorderEvents::WaitForVoice(size_t bytes, std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return voice_.size() >= bytes; });
}

std::vector<Report> RecorderEvents::Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

std::vector<int> RecorderEvents::EventSequence() {
    std::vector<int> events;
    // Reports() hands back a copy taken under the lock, so the filtering runs unlocked. Finish and
    // process reports keep their own event values.
    for (const Report& r : Reports()) {
        if (r.kind != Report::kError) events.push_back(r.event);
    }
    return events;
}

int RecorderEvents::Count(RECORDER_EVENT event) {
    std::vector<int> events = EventSequence();
    return static_cast<int>(std::count(events.begin(), events.end(), static_cast<int>(event)));
}

std::string RecorderEvents::Voice() {
    // Returns a copy, so callers read the data while callbacks go on appending.
    std::lock_guard<std::mutex> lock(mutex_);
    return voice_;
}

std::vector<uint32_t> RecorderEvents::VoiceLengths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return voice_lengths_;
}

}  // namespace recordertest
