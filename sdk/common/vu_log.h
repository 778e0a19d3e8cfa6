#pragma once
// The SDK's log lines, written through KWO_LOG of kwo_sys. Each line starts with the tag and
// the method ("[%s][%s]"); these wrappers keep the wording of the recurring lines in one
// place.
#include <string_view>

#include "sdk/include/kwo_sys.h"

namespace kwo {

inline constexpr const char* kTagAsr = "KWO_ASR";
inline constexpr const char* kTagCommon = "vucommon";

inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogInfo = 3;
inline constexpr int kLogTrace = 5;

// "[tag][method] FAILED(code:text)" at level 1.
void LogFailed(const char* tag, const char* method, int code);
// "[tag][method] SUCCESS" at level 3.
void LogSuccess(const char* tag, const char* method);
// "[tag][method] PROGRESS(code:text)" at level 3.
void LogProgress(const char* tag, const char* method, int code);

// Text the user spoke, typed or was answered with (results, replies that carry them, dialog
// input) is not for the log at the usual levels: "[tag][method] <what>: N bytes" at `level`,
// and the text itself only at the trace level (kLogTrace), which a developer turns on.
void LogTextSize(int level, const char* tag, const char* method, const char* what, std::string_view text);

// "Enter" on construction and "Leave" on destruction, at level 5.
class ScopedEnterLeave {
public:
    ScopedEnterLeave(const char* tag, const char* method);
    ~ScopedEnterLeave();
    ScopedEnterLeave(const ScopedEnterLeave&) = delete;
    ScopedEnterLeave& operator=(const ScopedEnterLeave&) = delete;

private:
    const char* tag_;
    const char* method_;
};

}  // namespace kwo
