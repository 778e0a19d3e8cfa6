#pragma once
// Recording from a capture device through PortAudio. The stream stays open and running for
// kKeepOpenAfterStop after each recording, so that a press that follows within that time
// records from its first moment: opening and starting a device takes longer than the first
// syllable on many systems. Samples arriving while no recording runs are dropped as they
// arrive, never kept.
#include <chrono>
#include <string>

#include "outside/speech_service/warm_capture.h"

namespace speech {

// Long enough to cover the pauses between the sentences of one dictation; short enough that
// a device without sharing is handed back to other programs soon after the user stops.
inline constexpr std::chrono::milliseconds kKeepOpenAfterStop{30000};

class PortAudioCapture : public WarmCapture {
public:
    // `device_name` empty means the system's default input; otherwise the first input
    // device whose name contains it. `keep_open` zero closes the stream at every stop.
    explicit PortAudioCapture(std::string device_name, std::chrono::milliseconds keep_open = kKeepOpenAfterStop);
};

}  // namespace speech
