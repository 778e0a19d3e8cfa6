#include "outside/cloud_service/audio_decoding.h"

#include <cstring>

#include "outside/cloud_service/g711.h"
#include "outside/speech_recognizer/resample.h"

namespace cloud {
namespace {

struct Format {
    std::string_view name;
    int rate;
    enum class Coding { kPcm16, kALaw, kMuLaw } coding;
};

constexpr Format kFormats[] = {
    {"pcm16k16bit", 16000, Format::Coding::kPcm16}, {"pcm8k16bit", 8000, Format::Coding::kPcm16},
    {"alaw16k8bit", 16000, Format::Coding::kALaw},  {"alaw8k8bit", 8000, Format::Coding::kALaw},
    {"ulaw16k8bit", 16000, Format::Coding::kMuLaw}, {"ulaw8k8bit", 8000, Format::Coding::kMuLaw},
};

std::vector<int16_t> LittleEndianSamples(std::string_view bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]), high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

}  // namespace

AudioVerdict DecodeAudio(std::string_view format, std::string_view bytes, std::vector<int16_t>* samples,
                         std::string* error) {
    const Format* found = nullptr;
    for (const Format& f : kFormats)
        if (f.name == format) found = &f;
    if (found == nullptr) {
        *error = "audio format \"" + std::string(format) + "\" is not decoded here";
        return AudioVerdict::kUnknownFormat;
    }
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
    case Format::Coding::kALaw: linear = ExpandALaw(bytes); break;
    case Format::Coding::kMuLaw: linear = ExpandMuLaw(bytes); break;
    }
    if (found->rate == speech::kRecognitionRate) {
        *samples = std::move(linear);
        return AudioVerdict::kDecoded;
    }
    if (!speech::Resample(linear, found->rate, speech::kRecognitionRate, samples, error))
        return AudioVerdict::kInvalidAudio;
    return AudioVerdict::kDecoded;
}

}  // namespace cloud
