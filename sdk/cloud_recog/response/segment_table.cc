/*
 * Keeps the continuous-mode segments of one utterance in a map keyed by segment index, each with
 * the ResultIndex of the reply it last came in, and turns the finished, undelivered ones into
 * formatted cJSON text. Merge feeds the map. FirstUndelivered and FinishedFrom decide, from the
 * next undelivered index `next_`, which entries are finished. TakeFinished prints the leading
 * finished run, erases it and moves `next_` past it. The state `entries_`, `next_`, `final_seen_`
 * and `final_reply_` lives until Clear starts a new utterance.
 */
#include "sdk/cloud_recog/response/segment_table.h"

#include <cjson/cJSON.h>

#include <memory>

namespace kwo {

namespace {

// Lets unique_ptr own cJSON trees, so every early return frees whatever was built so far.
struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// {"SegmentIndex", "Text", "Score", "StartTime", "EndTime"}; null when memory is short.
cJSON* SegmentObject(const ReplySegment& segment) {
    JsonPtr object(cJSON_CreateObject());
    // If any add fails, the partly built object is deleted by `object` as it leaves scope.
    if (!object || !cJSON_AddNumberToObject(object.get(), "SegmentIndex", segment.index) ||
        !cJSON_AddStringToObject(object.get(), "Text", segment.text.c_str()) ||
        !cJSON_AddNumberToObject(object.get(), "Score", segment.score) ||
        !cJSON_AddNumberToObject(object.get(), "StartTime", segment.start_time) ||
        !cJSON_AddNumberToObject(object.get(), "EndTime", segment.end_time)) {
        return nullptr;
    }
    // Ownership passes to the caller only once all five fields are in.
    return object.release();
}

}  // namespace

void SegmentTable::Merge(int reply_index, bool final, const std::vector<ReplySegment>& segments) {
    // After the final reply, older replies are dropped; a reply with the same index as the final
    // one still merges.
    if (final_seen_ && reply_index < final_reply_) return;
    for (const ReplySegment& segment : segments) {
        if (segment.index < next_) continue;  // delivered already: the caller has it
        auto [entry, added] = entries_.try_emplace(segment.index);
        // A copy from an older reply never replaces a newer one: after reply 3, segment 0 from
        // reply 2 gives 2 >= 3, false, and is ignored. On equal indexes the later copy wins.
        if (added || reply_index >= entry->second.latest_reply) {
            entry->second.segment = segment;
            entry->second.latest_reply = reply_index;
        }
    }
    // Recorded after the merge, so the final reply's own segments are kept.
    if (final) {
        final_seen_ = true;
        final_reply_ = reply_index;
    }
}

std::vector<bool> SegmentTable::FinishedFrom(std::map<int, Entry>::const_iterator from) const {
    std::vector<bool> finished;
    // With the final reply seen, every entry from `from` on is finished and the vector is returned
    // as filled.
    for (auto it = from; it != entries_.end(); ++it) finished.push_back(final_seen_);
    if (final_seen_) return finished;
    // Walking down from the highest index: an entry is finished when some higher entry was
    // seen in a later reply than the entry's own latest.
    bool any_higher = false;
    // Holds the largest latest_reply among the entries above the current one.
    int latest_higher = 0;
    size_t position = finished.size();
    for (auto it = entries_.rbegin(); it != entries_.rend() && position > 0; ++it) {
        // Stops at the first entry below `from`, so positions line up with the forward walk.
        if (it->first < from->first) break;
        --position;
        // The highest entry is never finished here. Entries 0 (reply 2) and 1 (reply 3): entry 1
        // gives false and sets latest_higher to 3; entry 0 gives 3 > 2, finished.
        finished[position] = any_higher && latest_higher > it->second.latest_reply;
        if (!any_higher || it->second.latest_reply > latest_higher) {
            latest_higher = it->second.latest_reply;
        }
        any_higher = true;
    }
    return finished;
}

std::map<int, SegmentTable::Entry>::const_iterator SegmentTable::FirstUndelivered() const {
    // After index 2147483647 is delivered, `next_` is 2147483648; casting it to int would wrap, so
    // it counts as nothing left.
    if (next_ > INT32_MAX) return entries_.end();
    return entries_.lower_bound(static_cast<int>(next_));
}

bool SegmentTable::HoldsFinishedResult() const {
    if (final_seen_) return true;
    auto from = FirstUndelivered();
    if (from == entries_.end()) return false;
    // Delivery runs in index order, so only the first undelivered entry decides.
    return FinishedFrom(from).front();
}

bool SegmentTable::TakeFinished(std::string* json) {
    json->clear();
    auto from = FirstUndelivered();
    if (from == entries_.end()) return true;
    std::vector<bool> finished = FinishedFrom(from);
    JsonPtr array(cJSON_CreateArray());
    if (!array) return false;
    int count = 0;
    int64_t last = next_;
    auto it = from;
    // Stops at the first unfinished entry; missing indexes in between are simply skipped.
    for (size_t i = 0; i < finished.size() && finished[i]; ++i, ++it) {
        cJSON* object = SegmentObject(it->second.segment);
        if (object == nullptr || !cJSON_AddItemToArray(array.get(), object)) {
            // Frees an object that was built but could not be added; the array is freed by its
            // owner.
            cJSON_Delete(object);
            return false;
        }
        ++count;
        last = it->first;
    }
    // The first undelivered entry is not finished, so nothing is delivered and the map stays as it
    // was.
    if (count == 0) return true;
    JsonPtr root(cJSON_CreateObject());
    if (!root || !cJSON_AddNumberToObject(root.get(), "SegmentCount", count)) return false;
    // On success the root owns the array, so it is released from `array` only afterwards; a failed
    // add leaves it with `array`.
    if (!cJSON_AddItemToObject(root.get(), "Segment", array.get())) return false;
    array.release();
    char* printed = cJSON_Print(root.get());
    if (printed == nullptr) return false;
    *json = printed;
    // The printed text comes from the library's allocator, so it goes back through cJSON_free.
    cJSON_free(printed);
    // Delivered segments are not kept: a late reply must not bring them back.
    entries_.erase(from, entries_.upper_bound(static_cast<int>(last)));
    // Kept in 64 bits, so 2147483647 + 1 does not overflow.
    next_ = last + 1;
    return true;
}

void SegmentTable::Clear() {
    entries_.clear();
    next_ = 0;
    final_seen_ = false;
    final_reply_ = 0;
}

}  // namespace kwo
