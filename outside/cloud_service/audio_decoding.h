#pragma once
// The request body's audio, by the name the task configuration gives its format, turned
// into what the recognizer takes: 16 kHz mono 16-bit samples.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/cloud_recog/codec/codec_instance.h"

namespace cloud {

enum class AudioVerdict {
    kDecoded,
    kUnknownFormat,  // a name this service does not decode
    kInvalidAudio,   // the bytes do not fit the format (empty, a half sample)
};

// Formats: pcm16k16bit and pcm8k16bit (little-endian samples), alaw16k8bit, alaw8k8bit,
// ulaw16k8bit and ulaw8k8bit (G.711, one byte a sample), and speex and opus (16 kHz, the
// framed streams of the codec libraries, decoded through `codecs` as the engine encodes
// through it). 8 kHz audio is resampled.
// Whether DecodeAudio knows the format name (its codec library may still be missing).
bool KnownAudioFormat(std::string_view format);

AudioVerdict DecodeAudio(std::string_view format, std::string_view bytes, kwo::CodecInstance* codecs,
                         std::vector<int16_t>* samples, std::string* error);

}  // namespace cloud
