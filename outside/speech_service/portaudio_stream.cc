#include "outside/speech_service/portaudio_stream.h"

#include <portaudio.h>

#include <glog/logging.h>

#include "outside/speech_recognizer/resample.h"

namespace speech {
namespace {

// Runs on PortAudio's thread: hand over and return, nothing else. A full recording ends the
// stream, so that a recording nobody stops does not keep the device running for ever; the
// next recording opens it again.
int OnAudio(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags, void* user_data) {
    auto* gate = static_cast<SinkGate*>(user_data);
    if (input == nullptr) return paContinue;
    bool room = gate->Deliver({static_cast<const int16_t*>(input), frames});
    return room ? paContinue : paComplete;
}

PaDeviceIndex FindInput(const std::string& name, std::string* error) {
    if (name.empty()) {
        PaDeviceIndex device = Pa_GetDefaultInputDevice();
        if (device == paNoDevice) *error = "no default capture device";
        return device;
    }
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0 && std::string(info->name).find(name) != std::string::npos)
            return i;
    }
    *error = "no capture device named \"" + name + "\"";
    return paNoDevice;
}

}  // namespace

PortAudioStream::PortAudioStream(std::string device_name) : device_name_(std::move(device_name)) {
    PaError status = Pa_Initialize();
    initialised_ = status == paNoError;
    if (!initialised_) init_error_ = std::string("audio system unavailable: ") + Pa_GetErrorText(status);
}

PortAudioStream::~PortAudioStream() {
    Close();
    if (initialised_) Pa_Terminate();
}

int PortAudioStream::Open(SinkGate* gate, std::string* error) {
    Close();
    if (!initialised_) {
        *error = init_error_;
        return 0;
    }
    PaDeviceIndex device = FindInput(device_name_, error);
    if (device == paNoDevice) return 0;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 1;
    params.sampleFormat = paInt16;
    params.suggestedLatency = info->defaultLowInputLatency;

    // Ask for the recognizers' own rate; a device that cannot do it records at its
    // default rate and the recording is converted afterwards.
    double rates[] = {kRecognitionRate, info->defaultSampleRate};
    PaError status = paNoError;
    double opened_rate = 0;
    for (double rate : rates) {
        status = Pa_OpenStream(&stream_, &params, nullptr, rate, paFramesPerBufferUnspecified, paClipOff,
                               OnAudio, gate);
        if (status == paNoError) {
            opened_rate = rate;
            break;
        }
        stream_ = nullptr;
    }
    if (status != paNoError) {
        *error = std::string("cannot open ") + info->name + ": " + Pa_GetErrorText(status);
        return 0;
    }
    status = Pa_StartStream(stream_);
    if (status != paNoError) {
        *error = std::string("cannot start ") + info->name + ": " + Pa_GetErrorText(status);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        return 0;
    }
    return static_cast<int>(opened_rate);
}

bool PortAudioStream::Running() const { return stream_ != nullptr && Pa_IsStreamActive(stream_) == 1; }

void PortAudioStream::Close() {
    if (stream_ == nullptr) return;
    // Stop waits for a running callback to return, so the gate is quiet afterwards.
    PaError status = Pa_StopStream(stream_);
    if (status != paNoError && status != paStreamIsStopped)
        LOG(WARNING) << "stopping the capture stream: " << Pa_GetErrorText(status);
    status = Pa_CloseStream(stream_);
    if (status != paNoError) LOG(WARNING) << "closing the capture stream: " << Pa_GetErrorText(status);
    stream_ = nullptr;
}

std::string PortAudioStream::Describe() const {
    return device_name_.empty() ? "the default capture device" : "capture device \"" + device_name_ + "\"";
}

}  // namespace speech
