/*
 * Wraps one PortAudio capture stream as a WaveInSource. Open checks the device and the format
 * without opening anything, and Start opens the stream if none is held, then starts it. Pause and
 * Shut both stop and close the stream, so each Start after a Pause reopens it. The callback is
 * given a pointer to the member target_, so the source must outlive the stream, and the
 * destructor's Shut keeps that order. Each source holds a share of the library, which keeps
 * PortAudio initialised while its stream exists.
 */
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
    // Bytes written are frames times bytes per frame: 480 frames of 16-bit stereo give 480 × 4 =
    // 1920 bytes. A null input writes nothing, and the stream keeps running.
    if (input != nullptr) target->sink->Write(static_cast<const char*>(input), frames * target->bytes_per_frame);
    return paContinue;
}

PaStreamParameters StreamParameters(int device_index, const WaveFormat& format) {
    PaStreamParameters params{};
    params.device = device_index;
    params.channelCount = format.channels;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_index);
    // Falls back to 0.05 seconds of latency when the device has no info.
    params.suggestedLatency = info ? info->defaultLowInputLatency : 0.05;
    switch (format.bits_per_sample) {
        case 8: params.sampleFormat = paUInt8; break;  // WAVE's 8-bit samples are unsigned too
        case 16: params.sampleFormat = paInt16; break;
        // A sampleFormat of 0 marks a sample width PortAudio is not asked for, and Open rejects it
        // before any stream is made.
        default: params.sampleFormat = 0; break;
    }
    return params;
}

// Maps PortAudio errors onto WaveInResult codes; any error not listed becomes the generic
// kWaveInError.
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
                                             unsigned bytes_per_frame, int device_index, const WaveFormat& format)
    : library_(std::move(library)), target_{sink, bytes_per_frame}, device_index_(device_index), format_(format) {}

int PortAudioStreamSource::Open(std::shared_ptr<PortAudioLibrary> library, int device_index, const WaveFormat& format,
                                WaveInSink* sink, std::unique_ptr<WaveInSource>* source, std::string* error) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_index);
    if (info == nullptr) {
        *error = "no input device at index " + std::to_string(device_index);
        return kWaveInBadDeviceId;
    }
    PaStreamParameters params = StreamParameters(device_index, format);
    std::string asked = std::to_string(format.bits_per_sample) + "-bit, " + std::to_string(format.channels) +
                        " channels at " + std::to_string(format.samples_per_sec) + " Hz";
    // Zero channels, a zero rate and unmapped widths are refused up front. Pa_IsFormatSupported
    // then asks the device itself at the requested rate, so a format refused here never reaches
    // Pa_OpenStream.
    if (params.sampleFormat == 0 || format.channels == 0 || format.samples_per_sec == 0 ||
        Pa_IsFormatSupported(&params, nullptr, format.samples_per_sec) != paFormatIsSupported) {
        *error = std::string(info->name) + " cannot record " + asked;
        return kWaveInBadFormat;
    }

    std::unique_ptr<PortAudioStreamSource> opened(new (std::nothrow) PortAudioStreamSource(
        std::move(library), sink, (format.bits_per_sample / 8u) * format.channels, device_index, format));
    if (!opened) {
        *error = "no memory for a capture stream";
        return kWaveInNoMemory;
    }
    *source = std::move(opened);
    return kWaveInOk;
}

PortAudioStreamSource::~PortAudioStreamSource() { Shut(); }

int PortAudioStreamSource::Start() noexcept {
    if (stream_ == nullptr) {
        PaStreamParameters params = StreamParameters(device_index_, format_);
        // The stream is opened only when none is held, so a second Start restarts the same stream.
        PaError status = Pa_OpenStream(&stream_, &params, nullptr, format_.samples_per_sec,
                                       paFramesPerBufferUnspecified, paClipOff, OnInput, &target_);
        if (status != paNoError) {
            // Cleared so that Shut and a later Start treat the source as having no stream.
            stream_ = nullptr;
            return ResultOf(status);
        }
    }
    PaError status = Pa_StartStream(stream_);
    return status == paNoError ? kWaveInOk : ResultOf(status);
}

void PortAudioStreamSource::Pause() noexcept { Shut(); }

void PortAudioStreamSource::Shut() noexcept {
    if (stream_ == nullptr) return;
    // Stopping waits for a running callback to return; the sink is quiet afterwards. It
    // fails only for a stream that is stopped already, which writes nothing either.
    if (Pa_IsStreamStopped(stream_) == 0) Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

}  // namespace parlomo
