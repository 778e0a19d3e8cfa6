#pragma once
// ITU-T G.711 companding: A-law and µ-law, one byte per 16-bit sample.
#include <cstdint>

namespace kwo {

uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);
uint8_t LinearToUlaw(int16_t sample);
int16_t UlawToLinear(uint8_t code);

// Whole buffers for the built-in codecs. Encoding takes `pcm_len` bytes of 16-bit samples
// (an odd last byte is not a sample) and gives one byte per sample; decoding gives two bytes
// per byte. The result is malloc'd, to be released with free(). 2 for null or empty input
// (or a null out-pointer), 1 when the allocation fails; the out-values are then null and 0.
int kwo_alaw_encode(const char* pcm, unsigned int pcm_len, char** out, unsigned int* out_len);
int kwo_alaw_decode(const char* data, unsigned int data_len, char** pcm, unsigned int* pcm_len);
int kwo_ulaw_encode(const char* pcm, unsigned int pcm_len, char** out, unsigned int* out_len);
int kwo_ulaw_decode(const char* data, unsigned int data_len, char** pcm, unsigned int* pcm_len);

}  // namespace kwo
