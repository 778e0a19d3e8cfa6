#pragma once
// The continuous-mode (realtime=rt) segments of one utterance. Replies travel in parallel
// and may arrive out of order, so every segment remembers the reply (ResultIndex) it last
// came in; a segment counts as finished once the service has moved on to a later segment in
// a later reply, or once the final reply has arrived. Each finished segment is delivered once,
// in index order. Not guarded: AsrResponse holds its own lock around it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/cloud_recog/response/reply_reader.h"

namespace kwo {

class SegmentTable {
public:
    // Takes the segments of reply `reply_index`; `final` for the reply that ends the utterance.
    // Replies older than the final one change nothing.
    void Merge(int reply_index, bool final, const std::vector<ReplySegment>& segments);
    // A finished segment waits for delivery, or the final reply has arrived.
    bool HoldsFinishedResult() const;
    // The finished, undelivered segments from the next undelivered index on, as the formatted
    // JSON {"SegmentCount": n, "Segment": [...]}; "" when there are none. The next undelivered
    // index moves past them. False when memory is short (nothing is then delivered).
    bool TakeFinished(std::string* json);
    void Clear();

private:
    struct Entry {
        ReplySegment segment;
        int latest_reply = 0;
    };
    std::map<int, Entry>::const_iterator FirstUndelivered() const;
    // Whether each entry from `from` on is finished, in index order.
    std::vector<bool> FinishedFrom(std::map<int, Entry>::const_iterator from) const;

    std::map<int, Entry> entries_;
    int64_t next_ = 0;
    bool final_seen_ = false;
    int final_reply_ = 0;
};

}  // namespace kwo
