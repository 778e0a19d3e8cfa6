/*
 * Converts 16-bit linear samples to and from G.711 A-law and µ-law bytes, one sample at a time and
 * over whole buffers. Each encoder finds the segment of the sample's magnitude in a table of
 * segment ends, takes four mantissa bits and applies a sign-and-inversion mask. Each decoder
 * removes the mask and rebuilds the level. The buffer functions share one template loop per
 * direction, take the per-sample function as a parameter, and return malloc'd results that the
 * caller frees.
 */
#include "sdk/cloud_recog/codec/g711.h"

#include <cstdlib>
#include <cstring>

namespace kwo {

namespace {

// Upper ends of the eight segments: 13-bit magnitudes for A-law, biased 14-bit ones for µ-law.
constexpr int kAlawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kUlawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
// The bias at the decoder's scale. The encoder adds it shifted right by two (33) to match its
// 14-bit magnitudes.
constexpr int kUlawBias = 0x84;
// The clip is applied before the bias. 8159 plus 33 is 8192, one past the last segment end, so
// full-scale input takes the over-range branch and gets the top code.
constexpr int kUlawClip = 8159;

// Returns the index of the first segment whose end is at least the magnitude, or 8 when the
// magnitude exceeds every end; callers treat 8 as over range.
int Segment(int magnitude, const int (&ends)[8]) {
    for (int i = 0; i < 8; ++i) {
        if (magnitude <= ends[i]) return i;
    }
    return 8;
}

// Reads the sample in the machine's byte order; memcpy avoids a misaligned 16-bit load from the
// byte buffer.
int16_t Sample(const char* bytes) {
    int16_t sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

template <uint8_t (*kCompress)(int16_t)>
int EncodeBuffer(const char* pcm, unsigned int pcm_len, char** out, unsigned int* out_len) {
    // The out-pointers are checked before anything is written through them. After the reset below,
    // every later failure leaves null and 0.
    if (out == nullptr || out_len == nullptr) return 2;
    *out = nullptr;
    *out_len = 0;
    // An odd trailing byte is dropped, so 13 bytes give 6 samples and 6 coded bytes.
    unsigned int samples = pcm_len / 2;
    if (pcm == nullptr || samples == 0) return 2;
    auto* coded = static_cast<char*>(std::malloc(samples));
    if (coded == nullptr) return 1;
    for (unsigned int i = 0; i < samples; ++i) {
        coded[i] = static_cast<char>(kCompress(Sample(pcm + 2 * i)));
    }
    *out = coded;
    *out_len = samples;
    return 0;
}

template <int16_t (*kExpand)(uint8_t)>
int DecodeBuffer(const char* data, unsigned int data_len, char** pcm, unsigned int* pcm_len) {
    if (pcm == nullptr || pcm_len == nullptr) return 2;
    *pcm = nullptr;
    *pcm_len = 0;
    if (data == nullptr || data_len == 0) return 2;
    auto* samples = static_cast<char*>(std::malloc(static_cast<size_t>(data_len) * 2));
    if (samples == nullptr) return 1;
    for (unsigned int i = 0; i < data_len; ++i) {
        int16_t sample = kExpand(static_cast<uint8_t>(data[i]));
        std::memcpy(samples + 2 * static_cast<size_t>(i), &sample, sizeof sample);
    }
    *pcm = samples;
    *pcm_len = data_len * 2;
    return 0;
}

}  // namespace

uint8_t LinearToAlaw(int16_t sample) {
    // Example: 32767 shifts to 4095, which falls in segment 7. Its mantissa is 15, so the code is
    // 0x7F, and masking gives 0xAA.
    int magnitude = sample >> 3;  // A-law codes 13 bits
    int mask = 0xD5;              // sign bit set for positive values, even bits inverted
    if (magnitude < 0) {
        mask = 0x55;
        // The magnitude is one less than the absolute value: -8 gives 0 (code 0x55), and -32768's
        // -4096 gives 4095, which still fits the last segment.
        magnitude = -magnitude - 1;
    }
    int segment = Segment(magnitude, kAlawSegmentEnd);
    if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int code = segment << 4;
    // Segments 0 and 1 have the same step of 2, so both take their mantissa from a single shift.
    // Higher segments shift by the segment number.
    code |= segment < 2 ? (magnitude >> 1) & 0x0F : (magnitude >> segment) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t AlawToLinear(uint8_t code) {
    code ^= 0x55;
    int magnitude = (code & 0x0F) << 4;
    int segment = (code & 0x70) >> 4;
    if (segment == 0) {
        // Segment 0 adds a half step, so 0xD5 decodes to 8, not 0. Other segments add the base
        // 0x108 and then scale: 0xAA unmasks to 0xFF and gives (240 + 264) << 6 = 32256.
        magnitude += 8;
    } else {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

uint8_t LinearToUlaw(int16_t sample) {
    int magnitude = sample >> 2;  // µ-law codes 14 bits
    int mask = 0xFF;
    if (magnitude < 0) {
        magnitude = -magnitude;
        mask = 0x7F;
    }
    if (magnitude > kUlawClip) magnitude = kUlawClip;
    magnitude += kUlawBias >> 2;
    int segment = Segment(magnitude, kUlawSegmentEnd);
    if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int code = (segment << 4) | ((magnitude >> (segment + 1)) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t UlawToLinear(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    // The mantissa plus bias is shifted by the segment, then the bias is removed. 0xFF inverts to
    // 0 and gives 132 - 132 = 0; 0x80 gives (252 << 7) - 132 = 32124.
    int magnitude = (((code & 0x0F) << 3) + kUlawBias) << ((code & 0x70) >> 4);
    return static_cast<int16_t>((code & 0x80) ? kUlawBias - magnitude : magnitude - kUlawBias);
}

int kwo_alaw_encode(const char* pcm, unsigned int pcm_len, char** out, unsigned int* out_len) {
    return EncodeBuffer<LinearToAlaw>(pcm, pcm_len, out, out_len);
}

int kwo_alaw_decode(const char* data, unsigned int data_len, char** pcm, unsigned int* pcm_len) {
    return DecodeBuffer<AlawToLinear>(data, data_len, pcm, pcm_len);
}

int kwo_ulaw_encode(const char* pcm, unsigned int pcm_len, char** out, unsigned int* out_len) {
    return EncodeBuffer<LinearToUlaw>(pcm, pcm_len, out, out_len);
}

int kwo_ulaw_decode(const char* data, unsigned int data_len, char** pcm, unsigned int* pcm_len) {
    return DecodeBuffer<UlawToLinear>(data, data_len, pcm, pcm_len);
}

}  // namespace kwo
