#pragma once
// The WAVE reader lives in platform, beside the sound-input device that plays such files;
// the speech stand-ins use it under their own namespace.
#include "platform/wav_file.h"

namespace speech {

using parlomo::ParseWav;
using parlomo::PcmAudio;
using parlomo::ReadWavFile;

}  // namespace speech
