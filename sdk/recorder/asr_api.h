#pragma once
// The kwo_asr calls the recorder makes, as a table, so that the engine can be driven against
// a double (the latency bench stamps every recognition call) as well as the real core.
#include <cstdint>

#include "sdk/include/kwo_asr.h"

namespace kwo {

struct AsrApi {
    int (*init)(const char* config);
    int (*release)();
    int (*session_start)(const char* config, int* session_id);
    int (*session_stop)(int session_id);
    int (*recog)(int session_id, const void* voice, uint32_t voice_length, const char* config,
                 const char* grammar, AsrRecogResult* result);
    int (*free_recog_result)(AsrRecogResult* result);
    int (*task_cancel)(int session_id);
    int (*confirm)(int session_id, const AsrConfirmInfo* info);
    int (*load_grammar)(const char* config, const char* grammar, uint32_t* grammar_id);
    int (*unload_grammar)(uint32_t grammar_id);
};

// The kwo_asr library itself.
const AsrApi& KwoAsrApi();

}  // namespace kwo
