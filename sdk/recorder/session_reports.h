#pragma once
// What the session's kwo_asr calls have to tell the caller, kept in order until the engine
// has let go of the session lock and can call the caller's callbacks: a callback may call
// back into the recorder, which must not find that lock held.
#include <vector>

#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/recorder/asr_api.h"
#include "sdk/recorder/recorder_callback.h"

namespace kwo {

class SessionReports {
public:
    explicit SessionReports(const AsrApi& api) : api_(api) {}
    // Frees the results not raised.
    ~SessionReports();
    SessionReports(const SessionReports&) = delete;
    SessionReports& operator=(const SessionReports&) = delete;

    void Event(RECORDER_EVENT event);
    void Error(RECORDER_EVENT event, int code);
    // Each takes over `result` (kwo_asr's), leaving it empty.
    void Progress(AsrRecogResult* result);
    void Finish(AsrRecogResult* result);

    // Calls the callbacks in order, freeing each result after its call; empties the list.
    void Raise(_tarvo_recorder_callback& callbacks);

private:
    struct Report {
        enum Kind { kEvent, kError, kProgress, kFinish } kind;
        RECORDER_EVENT event;
        int code;
        AsrRecogResult result;
    };

    void Add(Report::Kind kind, RECORDER_EVENT event, int code, AsrRecogResult* result);

    const AsrApi& api_;
    std::vector<Report> reports_;
};

}  // namespace kwo
