#pragma once
// Recorded blocks on their way from the device's thread to the record thread. Every push
// signals the wake event, so the record thread takes a block as soon as it is there.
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
    using Block = std::vector<char>;

    explicit BlockQueue(CVuEvent& wake) : wake_(wake) {}
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Copies `length` bytes; false when the copy could not be allocated.
    bool Push(const char* data, std::uint32_t length);
    // The front block, or nothing when the queue is empty.
    std::optional<Block> Pop();
    void Clear();
    std::size_t Count();

private:
    CVuEvent& wake_;
    CVuThreadMutex mutex_;
    std::deque<Block> blocks_;
};

}  // namespace kwo
