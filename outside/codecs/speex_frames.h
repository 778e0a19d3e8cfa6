#pragma once
// Speex coders: narrowband at 8000 Hz, wideband at 16000 Hz, one 20 ms frame per packet,
// constant bit rate at the requested quality.
#include "outside/codecs/frame_coder.h"

namespace vucodec {

const CodecKind& SpeexKind();

}  // namespace vucodec
