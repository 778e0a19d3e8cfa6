#pragma once
// The log file of the SDK: one levelled line per KWO_LOG call, moved aside to ".1" when it
// reaches its size limit so that it never grows without bound.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace kwo_sys {

class LogSink {
public:
    ~LogSink();
    // Opens (appends to) `folder`/kwo_sdk.log. False when it cannot be opened.
    bool Open(const std::string& folder, long long max_size, int level);
    void Close();
    bool Wants(int level) const { return level <= level_.load(std::memory_order_relaxed); }
    void Write(int level, const char* format, va_list args);
    std::string path() const;

private:
    void RotateLocked();

    mutable std::mutex mutex_;
    std::atomic<int> level_{0};
    std::FILE* file_ = nullptr;
    std::string path_;
    long long max_size_ = 0;
    long long size_ = 0;
};

}  // namespace kwo_sys
