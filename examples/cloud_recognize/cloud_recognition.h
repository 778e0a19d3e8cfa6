#pragma once
// One file recognized by the cloud engine through kwo_sys and kwo_asr, as an application
// does it: start both libraries, open a session, send the audio, take the best candidate,
// and close everything again whatever happened.
#include <string>

#include "options.h"
#include "wav_reader.h"

struct Recognition {
    int code = 0;          // the SDK's code; 0 when `text` holds the result
    std::string step;      // the call that failed
    std::string text;      // the best candidate ("" when nothing was heard)
};

Recognition RecognizeWithCloud(const Options& options, const WavAudio& audio);
