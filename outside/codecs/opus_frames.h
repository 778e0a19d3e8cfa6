#pragma once
// Opus coders for speech: one 20 ms frame per packet, the bit rate chosen by quality.
#include "outside/codecs/frame_coder.h"

namespace vucodec {

const CodecKind& OpusKind();

// The bit rate quality 0..10 asks for at `sample_rate`: 8 to 28 kbit/s at 16000 Hz,
// 6 to 18 kbit/s at 8000 Hz.
int OpusBitrate(int sample_rate, int quality);

}  // namespace vucodec
