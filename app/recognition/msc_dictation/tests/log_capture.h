#pragma once
// Collects the glog lines written while it lives, as "<source file> <message>", for tests
// that check what was logged and from which source.
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace parlomo::testing {

class LogCapture : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }

    void send(google::LogSeverity, const char*, const char* base_filename, int, const struct ::tm*,
              const char* message, size_t message_len) override {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(base_filename) + " " + std::string(message, message_len));
        }
        changed_.notify_all();
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Has(const std::string& line) {
        std::lock_guard lock(mutex_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    std::size_t Count(const std::string& line) {
        std::lock_guard lock(mutex_);
        return std::count(lines_.begin(), lines_.end(), line);
    }
    // Waits up to 30 s until `line` was logged `times` times.
    bool WaitFor(const std::string& line, std::size_t times = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::size_t(std::count(lines_.begin(), lines_.end(), line)) >= times;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace parlomo::testing
