#pragma once
// What a msc dictation test watches: the main window's result operations, the key-up
// reports and the log, each with a bounded wait for what is expected to arrive.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/tests/recording_result_operations.h"

namespace parlomo::testing {

class WaitingResultOperations : public RecordingResultOperations {
public:
    void DeliverAnsiText(const std::string& narrow_text, bool last_piece) override {
        RecordingResultOperations::DeliverAnsiText(narrow_text, last_piece);
        Changed();
    }
    void ShowStatusText(const std::u16string& text, bool status) override {
        RecordingResultOperations::ShowStatusText(text, status);
        Changed();
    }
    // Waits up to `limit` until a call's line starts with `prefix`.
    bool WaitForPrefix(const std::string& prefix, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(wait_mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const std::string& call : calls())
                if (call.rfind(prefix, 0) == 0) return true;
            return false;
        });
    }

private:
    // Under the waiters' mutex, so that a waiter between its check and its sleep cannot
    // miss the call.
    void Changed() {
        std::lock_guard lock(wait_mutex_);
        changed_.notify_all();
    }
    std::mutex wait_mutex_;
    std::condition_variable changed_;
};

class KeyUpReports {
public:
    void Add(int code) {
        {
            std::lock_guard lock(mutex_);
            codes_.push_back(code);
        }
        changed_.notify_all();
    }
    // Waits up to 30 s for `count` reports and returns what came.
    std::vector<int> WaitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return codes_.size() >= count; });
        return codes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> codes_;
};

}  // namespace parlomo::testing
