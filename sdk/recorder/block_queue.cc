#include "sdk/recorder/block_queue.h"

#include <new>

namespace kwo {

bool BlockQueue::Push(const char* data, std::uint32_t length) {
    try {
        Block block(data, data + length);
        CVuAutoLock lock(mutex_);
        blocks_.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return false;
    }
    wake_.Set();
    return true;
}

std::optional<BlockQueue::Block> BlockQueue::Pop() {
    CVuAutoLock lock(mutex_);
    if (blocks_.empty()) return std::nullopt;
    Block front = std::move(blocks_.front());
    blocks_.pop_front();
    return front;
}

void BlockQueue::Clear() {
    CVuAutoLock lock(mutex_);
    blocks_.clear();
}

std::size_t BlockQueue::Count() {
    CVuAutoLock lock(mutex_);
    return blocks_.size();
}

}  // namespace kwo
