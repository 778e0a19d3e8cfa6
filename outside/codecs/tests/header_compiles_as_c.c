/* vu_codec.h must stay plain C: this file only includes it. */
#include "outside/codecs/include/vu_codec.h"

int vu_codec_header_is_c(void) { return VU_CODEC_OK; }
