/*
 * Implements the real-time audio queue. Append and MarkEnd fill it on the caller's side, GetTask
 * drains whole pieces for the worker, and Clear resets it for the next utterance. queued_ counts
 * the waiting bytes, and last_taken_ blocks further tasks once the last one has gone out.
 */
#include "sdk/cloud_recog/realtime_task_machine.h"

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

void RealTimeTaskMachine::Append(const char* bytes, size_t length) {
    // Empty pieces are dropped, so they never become a deque entry.
    if (length == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.emplace_back(bytes, length);
    queued_ += length;
}

void RealTimeTaskMachine::MarkEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
}

bool RealTimeTaskMachine::GetTask(std::string* bytes, bool* last) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes->clear();
    *last = false;
    // Pieces are never split: with 4800 bytes queued and no end mark nothing goes, while two
    // 6000-byte pieces give one 12000-byte task.
    if (last_taken_ || (queued_ < kRequestBytes && !ended_)) return false;
    while (!pieces_.empty() && bytes->size() < kRequestBytes) {
        bytes->append(pieces_.front());
        queued_ -= pieces_.front().size();
        pieces_.pop_front();
    }
    *last = ended_ && pieces_.empty();
    last_taken_ = *last;
    KWO_LOG(5, "[%s][%s] The request audio size : %d", kTagCloud, "RealTimeTaskMachine::GetTask",
            static_cast<int>(bytes->size()));
    return true;
}

void RealTimeTaskMachine::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.clear();
    queued_ = 0;
    ended_ = false;
    last_taken_ = false;
}

}  // namespace kwo
