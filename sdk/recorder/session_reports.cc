/*
 * Holds the events, errors and recognition results that kwo_asr calls produce, and owns each
 * result it takes. Raise later replays them to the callbacks in the order they were added. Each
 * result is freed through api_ once: after its callback in Raise, when it cannot be stored in Add,
 * or in the destructor if it was never raised.
 */
#include "sdk/recorder/session_reports.h"

#include <new>

#include "sdk/recorder/recorder_log.h"

namespace kwo {

SessionReports::~SessionReports() {
    for (Report& report : reports_) api_.free_recog_result(&report.result);
}

void SessionReports::Event(RECORDER_EVENT event) { Add(Report::kEvent, event, 0, nullptr); }

void SessionReports::Error(RECORDER_EVENT event, int code) {
    Add(Report::kError, event, code, nullptr);
}

void SessionReports::Progress(AsrRecogResult* result) {
    Add(Report::kProgress, RECORDER_EVENT_RECOGNIZE_PROCESS, 0, result);
}

void SessionReports::Finish(AsrRecogResult* result) {
    Add(Report::kFinish, RECORDER_EVENT_RECOGNIZE_COMPLETE, 0, result);
}

void SessionReports::Add(Report::Kind kind, RECORDER_EVENT event, int code,
                         AsrRecogResult* result) {
    // Events and errors carry an empty result, which is still handed to free_recog_result.
    Report report{kind, event, code, {nullptr, 0}};
    if (result != nullptr) {
        report.result = *result;
        *result = AsrRecogResult{nullptr, 0};
    }
    try {
        reports_.push_back(report);
    } catch (const std::bad_alloc&) {
        RecorderLog(kLogError, "SessionReports::Add", "no memory to keep a report; dropped");
        api_.free_recog_result(&report.result);
    }
}

void SessionReports::Raise(_tarvo_recorder_callback& callbacks) {
    for (Report& report : reports_) {
        switch (report.kind) {
            case Report::kEvent:
                callbacks.EventChangeCallback(report.event);
                break;
            case Report::kError:
                callbacks.SdkErrCallback(report.event, report.code);
                break;
            case Report::kProgress:
                callbacks.RecogProcessCallback(&report.result);
                break;
            case Report::kFinish:
                callbacks.RecogFinishCallback(&report.result);
                break;
        }
        // Freed right after its callback, so no callback may keep the result pointer beyond the
        // call.
        api_.free_recog_result(&report.result);
    }
    // Cleared so the destructor finds nothing left to free.
    reports_.clear();
}

}  // namespace kwo
