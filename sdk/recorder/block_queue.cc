/*
 * Voice copies and marks both go through Append, which stores them under the mutex and then
 * signals the wake event; Pop drains from the front, and Clear drops only voice.
 */
#include "sdk/recorder/block_queue.h"

#include <algorithm>
#include <new>

namespace kwo {

bool BlockQueue::Push(const char* data, std::uint32_t length) {
    try {
        // Copying the bytes can throw bad_alloc before Append runs, so it is caught here to report
        // false.
        return Append(Entry{Entry::kVoice, std::vector<char>(data, data + length)});
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool BlockQueue::PushMark(Entry::Kind kind) { return Append(Entry{kind, {}}); }

bool BlockQueue::Append(Entry entry) {
    try {
        CVuAutoLock lock(mutex_);
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only once the entry is stored and the lock is released.
    wake_.Set();
    return true;
}

std::optional<BlockQueue::Entry> BlockQueue::Pop() {
    CVuAutoLock lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    Entry front = std::move(entries_.front());
    entries_.pop_front();
    return front;
}

void BlockQueue::Clear() {
    CVuAutoLock lock(mutex_);
    // remove_if keeps the order of the remaining marks.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.kind == Entry::kVoice; }),
                   entries_.end());
}

std::size_t BlockQueue::Count() {
    CVuAutoLock lock(mutex_);
    return entries_.size();
}

}  // namespace kwo
