#pragma once
// Everything the record thread acts on, in the order it happened: the recorded blocks and,
// between them, the device's opening and closing and the stop and cancel tasks the caller
// asked for. One queue keeps them in order, so that a task's final recognition hears every
// block recorded before it and the events reach the caller in the order they happened.
// Every push signals the wake event, so the record thread takes an entry as soon as it is
// there.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sdk/common/vu_event.h"
#include "sdk/common/vu_thread_mutex.h"

namespace kwo {

class BlockQueue {
public:
    struct Entry {
        enum Kind { kVoice, kDeviceOpened, kDeviceClosed, kStopAndRecog, kCancel };
        Kind kind = kVoice;
        std::vector<char> bytes;  // kVoice: the recorded bytes

        const char* data() const { return bytes.data(); }
        std::size_t size() const { return bytes.size(); }
    };
    using Block = Entry;

    explicit BlockQueue(CVuEvent& wake) : wake_(wake) {}
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Copies `length` bytes as a kVoice entry; false when the copy could not be allocated.
    bool Push(const char* data, std::uint32_t length);
    // An entry without bytes; false when it could not be allocated.
    bool PushMark(Entry::Kind kind);
    // The front entry, or nothing when the queue is empty.
    std::optional<Entry> Pop();
    // Drops the recorded blocks; the marks stay, so that no event and no task is lost.
    void Clear();
    std::size_t Count();

private:
    bool Append(Entry entry);

    CVuEvent& wake_;
    CVuThreadMutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace kwo
