/*
 * Turns request audio, named by a format string, into samples at the recognizer's rate,
 * speech::kRecognitionRate. kFormats maps each name to a rate and a coding. DecodeAudio looks the
 * name up and then either decodes little-endian PCM itself, expands A-law and mu-law bytes through
 * kwo::AlawToLinear and kwo::UlawToLinear, or hands speex and opus to a codec taken from the
 * caller's CodecInstance. Audio at any other rate goes through speech::Resample. KnownAudioFormat
 * does the name lookup alone.
 */
#include "outside/cloud_service/audio_decoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "sdk/cloud_recog/codec/g711.h"
#include "outside/speech_recognizer/resample.h"

namespace cloud {
namespace {

struct Format {
    std::string_view name;
    int rate;
    // kLibrary marks the formats that the codec library decodes; the other codings are handled in
    // this file.
    enum class Coding { kPcm16, kALaw, kMuLaw, kLibrary } coding;
};

constexpr Format kFormats[] = {
    {"pcm16k16bit", 16000, Format::Coding::kPcm16}, {"pcm8k16bit", 8000, Format::Coding::kPcm16},
    {"alaw16k8bit", 16000, Format::Coding::kALaw},  {"alaw8k8bit", 8000, Format::Coding::kALaw},
    {"ulaw16k8bit", 16000, Format::Coding::kMuLaw}, {"ulaw8k8bit", 8000, Format::Coding::kMuLaw},
    // The engine streams these codecs for 16 kHz audio only.
    {"speex", 16000, Format::Coding::kLibrary},     {"opus", 16000, Format::Coding::kLibrary},
};

// One byte code in gives one sample out, so the reserve matches the output count exactly.
template <typename Expand>
std::vector<int16_t> Expanded(std::string_view bytes, Expand expand) {
    std::vector<int16_t> samples;
    samples.reserve(bytes.size());
    for (char c : bytes) samples.push_back(expand(static_cast<uint8_t>(c)));
    return samples;
}

AudioVerdict LibraryDecode(std::string_view name, std::string_view bytes, int rate, kwo::CodecInstance* codecs,
                           std::vector<int16_t>* samples, std::string* error) {
    // The codec is fetched by the same name as the kFormats entry, such as "speex" or "opus".
    kwo::AudioCodecerInterface* codec = codecs->GetCodec(std::string(name));
    if (codec == nullptr) {
        *error = "no memory for the " + std::string(name) + " codec";
        return AudioVerdict::kInvalidAudio;
    }
    char* pcm = nullptr;
    unsigned int pcm_len = 0;
    const int code = codec->Decode(bytes.data(), static_cast<unsigned int>(bytes.size()), rate, &pcm, &pcm_len);
    // A refusal is kept apart from other failures: it becomes kUnknownFormat, while any other
    // non-OK code becomes kInvalidAudio.
    if (code == kwo::kCodecRefused) {
        *error = "the " + std::string(name) + " codec library is not available (libvu" + std::string(name) + ".so)";
        return AudioVerdict::kUnknownFormat;
    }
    if (code != kwo::kCodecOk) {
        *error = std::to_string(bytes.size()) + " bytes are not a " + std::string(name) + " stream (codec code " +
                 std::to_string(code) + ")";
        // The pcm pointer is handed back to FreePcm on this failure path as well as on success.
        codec->FreePcm(pcm);
        return AudioVerdict::kInvalidAudio;
    }
    samples->assign(pcm_len / 2, 0);
    // An odd last byte is dropped, so 7 bytes give 3 samples. The guard skips memcpy when nothing
    // came back.
    if (pcm_len >= 2) std::memcpy(samples->data(), pcm, pcm_len / 2 * 2);  // little-endian, as this machine
    codec->FreePcm(pcm);
    return AudioVerdict::kDecoded;
}

std::vector<int16_t> LittleEndianSamples(std::string_view bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]), high = static_cast<uint8_t>(bytes[2 * i + 1]);
        // Low byte first. Going through uint16_t makes bytes 0x00 0x80 come out as -32768.
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

}  // namespace

bool KnownAudioFormat(std::string_view format) {
    return std::any_of(std::begin(kFormats), std::end(kFormats), [format](const Format& f) { return f.name == format; });
}

AudioVerdict DecodeAudio(std::string_view format, std::string_view bytes, kwo::CodecInstance* codecs,
                         std::vector<int16_t>* samples, std::string* error) {
    const Format* found = nullptr;
    // The names in kFormats are distinct, so the last match is the only one.
    for (const Format& f : kFormats)
        if (f.name == format) found = &f;
    if (found == nullptr) {
        *error = "audio format \"" + std::string(format) + "\" is not decoded here";
        return AudioVerdict::kUnknownFormat;
    }
    // Checked before any coding, so an empty speex or opus body is also kInvalidAudio.
    if (bytes.empty()) {
        *error = "no audio in the body";
        return AudioVerdict::kInvalidAudio;
    }
    std::vector<int16_t> linear;
    switch (found->coding) {
    case Format::Coding::kPcm16:
        if (bytes.size() % 2 != 0) {
            *error = std::to_string(bytes.size()) + " bytes of " + std::string(format) + " end in half a sample";
            return AudioVerdict::kInvalidAudio;
        }
        linear = LittleEndianSamples(bytes);
        break;
    case Format::Coding::kALaw: linear = Expanded(bytes, kwo::AlawToLinear); break;
    case Format::Coding::kMuLaw: linear = Expanded(bytes, kwo::UlawToLinear); break;
    case Format::Coding::kLibrary: {
        AudioVerdict verdict = LibraryDecode(format, bytes, found->rate, codecs, &linear, error);
        if (verdict != AudioVerdict::kDecoded) return verdict;
        break;
    }
    }
    // Audio already at the recognizer's rate is moved without a copy. Other audio is resampled
    // into *samples, and a resampling failure comes back as kInvalidAudio with Resample's message.
    if (found->rate == speech::kRecognitionRate) {
        *samples = std::move(linear);
        return AudioVerdict::kDecoded;
    }
    if (!speech::Resample(linear, found->rate, speech::kRecognitionRate, samples, error))
        return AudioVerdict::kInvalidAudio;
    return AudioVerdict::kDecoded;
}

}  // namespace cloud
