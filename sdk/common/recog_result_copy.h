#pragma once
// Results cross each library boundary as copies: what a plug-in or kwo_nlu filled is copied
// into kwo_asr's own allocations (freed by FreeRecogResultItems) and handed back at once.
// The plug-ins and kwo_nlu free their own results with FreeRecogResultItems too.
#include "sdk/include/kwo_asr.h"

namespace kwo {

inline constexpr uint32_t kMaxCandidates = 10;

// Copies at most 10 candidates of `from` into `to` (overwritten). Null texts become "".
// 0, or 2 when memory is short (then `to` is empty).
int CopyRecogResult(const AsrRecogResult& from, AsrRecogResult* to);
// Frees what CopyRecogResult allocated; sets items null and count 0.
void FreeRecogResultItems(AsrRecogResult* result);
// Replaces the text of candidate `index` with a copy of `text`; 0 or 2.
int ReplaceCandidateText(AsrRecogResult* result, uint32_t index, const char* text);

}  // namespace kwo
