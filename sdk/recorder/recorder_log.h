#pragma once
// The recorder's log tag; every line of the library is written through KWO_LOG with it.
#include "sdk/common/vu_log.h"

namespace kwo {

inline constexpr const char* kTagRecorder = "KWO_ASR_RECORDER";

// "[tag][method] text" at `level`, for the lines whose wording carries no arguments.
inline void RecorderLog(int level, const char* method, const char* text) {
    KWO_LOG(level, "[%s][%s] %s", kTagRecorder, method, text);
}

}  // namespace kwo
