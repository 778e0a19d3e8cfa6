/*
 * Keeps the SDK log file, writing each message as one line prefixed with local time to the
 * millisecond, its level as L<n> and the calling thread's id. Formatting happens before the lock
 * is taken, and only the file work runs under `mutex_`; `level_` is atomic so Wants needs no lock.
 * When the next line would pass the size limit, the file is renamed to its ".1" name, replacing
 * any earlier one, and a fresh file is started.
 */
#include "outside/kwo_sys/log_sink.h"

#include "outside/stand_in/private_files.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace kwo_sys {

LogSink::~LogSink() { Close(); }

bool LogSink::Open(const std::string& folder, long long max_size, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    path_ = (std::filesystem::path(folder) / "kwo_sdk.log").string();
    file_ = standin::OpenPrivateFile(path_, true);
    if (file_ == nullptr) {
        level_ = 0;
        return false;
    }
    std::fseek(file_, 0, SEEK_END);
    // Lines count from the file's existing end, so an old log that is already near its limit
    // rotates on the first write.
    size_ = std::ftell(file_);
    max_size_ = max_size;
    level_ = level;
    return true;
}

void LogSink::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    level_ = 0;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

std::string LogSink::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void LogSink::RotateLocked() {
    std::fclose(file_);
    std::string backup = path_ + ".1";
    std::rename(path_.c_str(), backup.c_str());
    file_ = standin::OpenPrivateFile(path_, false);
    size_ = 0;
}

void LogSink::Write(int level, const char* format, va_list args) {
    char stack_text[1024];
    va_list copy;
    va_copy(copy, args);
    // The first attempt formats into the stack buffer using a copy of `args`, because vsnprintf
    // consumes the list it is given. `needed` then shows whether the untouched `args` must be
    // formatted again into a heap buffer, as happens for a 3000-character message.
    int needed = std::vsnprintf(stack_text, sizeof stack_text, format, copy);
    va_end(copy);
    if (needed < 0) return;
    std::vector<char> heap_text;
    const char* text = stack_text;
    if (static_cast<size_t>(needed) >= sizeof stack_text) {
        heap_text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(heap_text.data(), heap_text.size(), format, args);
        text = heap_text.data();
    }
    // Messages may end with their own line break; one is enough.
    size_t length = static_cast<size_t>(needed);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;

    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d L%d %ld ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, millis, level,
                  static_cast<long>(syscall(SYS_gettid)));

    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) return;
    long long line_size = static_cast<long long>(std::strlen(stamp) + length + 1);
    // The `size_ > 0` test lets a line longer than the limit go into an empty file instead of
    // rotating on every write. With a 400-byte limit, 380 bytes already written and a 40-byte
    // line, the sum of 420 causes a rotation first.
    if (size_ > 0 && size_ + line_size > max_size_) {
        RotateLocked();
        if (file_ == nullptr) return;
    }
    std::fputs(stamp, file_);
    std::fwrite(text, 1, length, file_);
    std::fputc('\n', file_);
    std::fflush(file_);
    size_ += line_size;
}

}  // namespace kwo_sys
