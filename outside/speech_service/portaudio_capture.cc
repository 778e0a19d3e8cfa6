/*
 * Makes a WarmCapture whose stream is a PortAudio device chosen by name, kept open for `keep_open`
 * after each stop.
 */
#include "outside/speech_service/portaudio_capture.h"

#include <memory>

#include "outside/speech_service/portaudio_stream.h"

namespace speech {

PortAudioCapture::PortAudioCapture(std::string device_name, std::chrono::milliseconds keep_open)
    : WarmCapture(std::make_unique<PortAudioStream>(std::move(device_name)), keep_open) {}

}  // namespace speech
