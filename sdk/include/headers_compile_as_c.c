/* Compiled as C99 with -pedantic-errors: the public headers must stay plain C. */
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_asr_plugin.h"
#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_export.h"
#include "sdk/include/kwo_nlu.h"
#include "sdk/include/kwo_sys.h"

/* A translation unit must hold something: check the record layouts a C caller relies on. */
typedef char kwo_result_item_has_score_first[(sizeof(((AsrRecogResultItem *)0)->score) == 4) ? 1 : -1];
