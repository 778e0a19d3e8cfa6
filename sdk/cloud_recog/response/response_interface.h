#pragma once
// What the cloud engine asks of the replies of its service: judge each one, keep what the
// next request and the confirmation need, and hand the result over in the SDK's form.
// One object per engine. The real-time replies arrive on the HTTP client's transfer thread
// while the caller's thread fetches, cancels and clears: implementations guard their state.
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/include/kwo_asr.h"

namespace kwo {

// How the engine goes on after a real-time reply.
struct RealTimeVerdict {
    bool signal = false;  // wake the waiting fetch, recording `code` as the utterance's outcome
    int code = 0;         // 0, 10 (unreadable reply) or 11 (the service refused)
};

class ResponseInterface {
public:
    virtual ~ResponseInterface() = default;

    // A one-shot reply body: 0 (result kept), 10 (not XML, no code, unreadable result) or 11
    // (the service's code is not success).
    virtual int ParseCommitReply(std::string_view body) = 0;
    // A reply to one real-time piece; `continuous` for realtime=rt (segments instead of
    // candidates).
    virtual RealTimeVerdict ParseRealTimeReply(std::string_view body, bool continuous) = 0;
    // The final result is there (continuous mode: a finished segment waits for delivery).
    virtual bool HoldsFinishedResult() const = 0;
    // The reply to the utterance's last piece ("Success") has arrived.
    virtual bool FinalArrived() const = 0;

    // Fills `result` (overwritten, not freed first) with at most `candnum` of the kept
    // candidates, or in continuous mode with the finished segments as one JSON candidate of
    // score 0. Items and texts are malloc'ed; FreeRecogResultItems (recog_result_copy.h) frees
    // them. No candidates: items null, count 0. 0, or 2 when memory is short (then empty).
    virtual int FillResult(uint32_t candnum, bool continuous, AsrRecogResult* result) = 0;

    // The last reply's token for the confirmation request, and its dialog context.
    virtual std::string ResultToken() const = 0;
    virtual std::string Context() const = 0;
    // ResultIndex of the last "Success" reply.
    virtual int ResultIndex() const = 0;

    // A task cancel: the waiting fetch ends at once.
    virtual void Cancel() = 0;
    virtual bool Cancelled() const = 0;
    // Forgets everything, for a new utterance.
    virtual void Clear() = 0;
};

}  // namespace kwo
