/*
 * Builds the table of real kwo_asr entry points once, as a function-local static, and hands every
 * caller the same reference.
 */
#include "sdk/recorder/asr_api.h"

namespace kwo {

const AsrApi& KwoAsrApi() {
    static const AsrApi api = {
        kwo_asr_init,         kwo_asr_release,    kwo_asr_session_start,
        kwo_asr_session_stop, kwo_asr_recog,      kwo_asr_free_recog_result,
        kwo_asr_task_cancel,  kwo_asr_confirm,    kwo_asr_load_grammar,
        kwo_asr_unload_grammar,
    };
    return api;
}

}  // namespace kwo
