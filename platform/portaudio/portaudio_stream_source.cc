#include "platform/portaudio/portaudio_stream_source.h"

#include <portaudio.h>

#include <new>

#include "platform/portaudio/portaudio_library.h"

namespace parlomo {
namespace {

// PortAudio's thread: copy and return.
int OnInput(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags, void* user_data) {
    auto* target = static_cast<const PortAudioStreamSource::Target*>(user_data);
    if (input != nullptr) target->sink->Write(static_cast<const char*>(input), frames * target->bytes_per_frame);
    return paContinue;
}

int ResultOf(PaError status) {
    switch (status) {
        case paInvalidChannelCount:
        case paInvalidSampleRate:
        case paSampleFormatNotSupported:
        case paBadIODeviceCombination:
            return kWaveInBadFormat;
        case paDeviceUnavailable:
            return kWaveInAllocated;
        case paInsufficientMemory:
            return kWaveInNoMemory;
        case paInvalidDevice:
            return kWaveInBadDeviceId;
        default:
            return kWaveInError;
    }
}

}  // namespace

PortAudioStreamSource::PortAudioStreamSource(std::shared_ptr<PortAudioLibrary> library, WaveInSink* sink,
                                             unsigned bytes_per_frame)
    : library_(std::move(library)), target_{sink, bytes_per_frame} {}

int PortAudioStreamSource::Open(std::shared_ptr<PortAudioLibrary> library, int device_index, const WaveFormat& format,
                                WaveInSink* sink, std::unique_ptr<WaveInSource>* source, std::string* error) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_index);
    if (info == nullptr) {
        *error = "no input device at index " + std::to_string(device_index);
        return kWaveInBadDeviceId;
    }
    PaStreamParameters params{};
    params.device = device_index;
    params.channelCount = format.channels;
    params.suggestedLatency = info->defaultLowInputLatency;
    switch (format.bits_per_sample) {
        case 8: params.sampleFormat = paUInt8; break;  // WAVE's 8-bit samples are unsigned too
        case 16: params.sampleFormat = paInt16; break;
        default: params.sampleFormat = 0; break;
    }
    std::string asked = std::to_string(format.bits_per_sample) + "-bit, " + std::to_string(format.channels) +
                        " channels at " + std::to_string(format.samples_per_sec) + " Hz";
    if (params.sampleFormat == 0 || format.channels == 0 || format.samples_per_sec == 0 ||
        Pa_IsFormatSupported(&params, nullptr, format.samples_per_sec) != paFormatIsSupported) {
        *error = std::string(info->name) + " cannot record " + asked;
        return kWaveInBadFormat;
    }

    std::unique_ptr<PortAudioStreamSource> opened(new (std::nothrow) PortAudioStreamSource(
        std::move(library), sink, (format.bits_per_sample / 8u) * format.channels));
    if (!opened) {
        *error = "no memory for a capture stream";
        return kWaveInNoMemory;
    }
    PaError status = Pa_OpenStream(&opened->stream_, &params, nullptr, format.samples_per_sec,
                                   paFramesPerBufferUnspecified, paClipOff, OnInput, &opened->target_);
    if (status != paNoError) {
        opened->stream_ = nullptr;
        *error = std::string("cannot open ") + info->name + " for " + asked + ": " + Pa_GetErrorText(status);
        return ResultOf(status);
    }
    *source = std::move(opened);
    return kWaveInOk;
}

PortAudioStreamSource::~PortAudioStreamSource() { Shut(); }

int PortAudioStreamSource::Start() noexcept {
    PaError status = Pa_StartStream(stream_);
    return status == paNoError ? kWaveInOk : ResultOf(status);
}

void PortAudioStreamSource::Pause() noexcept {
    // Stopping waits for a running callback to return; the sink is quiet afterwards. It
    // fails only for a stream that is stopped already or gone, which writes nothing either.
    if (Pa_IsStreamStopped(stream_) == 0) Pa_StopStream(stream_);
}

void PortAudioStreamSource::Shut() noexcept {
    if (stream_ == nullptr) return;
    Pause();
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

}  // namespace parlomo
