#pragma once
// The program's log lines as a test sees them: every line glog logs while the object
// lives, from any thread.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace parlomo::testing {

class LogCapture : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void send(google::LogSeverity severity, const char*, const char*, int, const google::LogMessageTime&,
              const char* message, size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({severity, std::string(message, length)});
    }

    // The messages logged at `severity`, in order.
    std::vector<std::string> At(google::LogSeverity severity) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> found;
        for (const auto& line : lines_)
            if (line.severity == severity) found.push_back(line.message);
        return found;
    }

private:
    struct Line {
        google::LogSeverity severity;
        std::string message;
    };
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace parlomo::testing
