#pragma once
// The audio queue of one real-time utterance: pieces as the caller hands them over, taken by
// the worker in requests of at least kRequestBytes, and an end mark after the last one.
// Threads: the caller appends, the worker takes; each call holds the queue's own lock.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace kwo {

class RealTimeTaskMachine {
public:
    static constexpr size_t kRequestBytes = 9600;

    void Append(const char* bytes, size_t length);
    // No more audio comes: what is left goes as the last piece.
    void MarkEnd();
    // Whole queued pieces joined until at least kRequestBytes, once that much waits; after the
    // end mark whatever waits, with `last` set when nothing is left behind it. False when
    // there is nothing to send yet.
    bool GetTask(std::string* bytes, bool* last);
    void Clear();

private:
    std::mutex mutex_;
    std::deque<std::string> pieces_;
    size_t queued_ = 0;
    bool ended_ = false;
    bool last_taken_ = false;
};

}  // namespace kwo
