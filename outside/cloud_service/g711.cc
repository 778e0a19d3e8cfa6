/*
 * Expands G.711 bytes to 16-bit samples, one sample per byte. The two Expand functions only map
 * the per-byte decoders over the input.
 */
#include "outside/cloud_service/g711.h"

namespace cloud {

int16_t ALawToLinear(uint8_t code) {
    code ^= 0x55;  // even bits are inverted on the line
    const int exponent = (code >> 4) & 0x07;
    int magnitude = ((code & 0x0f) << 4) + 8;
    // Exponent 0 keeps the mantissa as it is. E.g. code 0xD5 xors to 0x80: exponent 0, magnitude
    // 8, sign bit set, giving +8.
    if (exponent != 0) magnitude = (magnitude + 0x100) << (exponent - 1);
    return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

int16_t MuLawToLinear(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    const int exponent = (code >> 4) & 0x07;
    // E.g. 0xFF inverts to 0x00: ((0<<3)+0x84)<<0 minus 0x84 is 0.
    const int magnitude = ((((code & 0x0f) << 3) + 0x84) << exponent) - 0x84;
    return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}

std::vector<int16_t> ExpandALaw(std::string_view bytes) {
    std::vector<int16_t> samples;
    samples.reserve(bytes.size());
    for (char c : bytes) samples.push_back(ALawToLinear(static_cast<uint8_t>(c)));
    return samples;
}

std::vector<int16_t> ExpandMuLaw(std::string_view bytes) {
    std::vector<int16_t> samples;
    samples.reserve(bytes.size());
    for (char c : bytes) samples.push_back(MuLawToLinear(static_cast<uint8_t>(c)));
    return samples;
}

}  // namespace cloud
