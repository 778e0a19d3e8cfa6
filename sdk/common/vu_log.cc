/*
 * Writes the SDK's recurring log lines through KWO_LOG, each prefixed with the tag and method. The
 * failure and progress lines add the text kwo_get_error_info gives for the code.
 */
#include "sdk/common/vu_log.h"

namespace kwo {

void LogFailed(const char* tag, const char* method, int code) {
    KWO_LOG(kLogError, "[%s][%s] FAILED(%d:%s)", tag, method, code, kwo_get_error_info(code));
}

void LogTextSize(int level, const char* tag, const char* method, const char* what, std::string_view text) {
    KWO_LOG(level, "[%s][%s] %s: %zu bytes", tag, method, what, text.size());
    // %.*s with the view's size prints exactly its bytes, so no terminator is needed. log_test
    // shows this line appears at log level 5 but not at 4.
    KWO_LOG(kLogTrace, "[%s][%s] %s: [%.*s]", tag, method, what, static_cast<int>(text.size()), text.data());
}

void LogSuccess(const char* tag, const char* method) {
    KWO_LOG(kLogInfo, "[%s][%s] SUCCESS", tag, method);
}

void LogProgress(const char* tag, const char* method, int code) {
    KWO_LOG(kLogInfo, "[%s][%s] PROGRESS(%d:%s)", tag, method, code, kwo_get_error_info(code));
}

ScopedEnterLeave::ScopedEnterLeave(const char* tag, const char* method)
    : tag_(tag), method_(method) {
    KWO_LOG(kLogTrace, "[%s][%s]Enter", tag_, method_);
}

ScopedEnterLeave::~ScopedEnterLeave() { KWO_LOG(kLogTrace, "[%s][%s]Leave", tag_, method_); }

}  // namespace kwo
