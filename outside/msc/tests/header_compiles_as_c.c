/* msc_api.h must stay plain C: this file only includes it. */
#include "outside/msc/include/msc_api.h"

int msc_header_is_c(void) { return MSC_SUCCESS + MSC_ERROR_NO_SPEECH; }
