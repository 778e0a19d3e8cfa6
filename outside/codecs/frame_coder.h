#pragma once
// What one codec brings to the libraries: coding a single 20 ms frame of 16-bit samples to
// a packet and back. Framing, remainders and the C boundary are shared by every codec.
#include <cstdint>
#include <memory>
#include <vector>

namespace vucodec {

// The library's return codes (vu_codec.h).
enum Code { kOk = 0, kNoMemory = 1, kBadInput = 2, kFailed = 3, kRefused = 4 };

struct CodecSettings {
    int sample_rate = 16000;  // 8000 or 16000
    int mode = 3;             // encoder complexity 0..10
    int quality = 7;          // 0..10
};

// kOk, or kRefused for a rate, mode or quality outside the ranges above.
int CheckSettings(const CodecSettings& settings);
// Samples in one 20 ms frame at `sample_rate`.
inline int FrameSamples(int sample_rate) { return sample_rate / 50; }

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    // Codes one frame of FrameSamples() samples; replaces `packet` with a non-empty packet.
    // kFailed when the codec fails.
    virtual int EncodeFrame(const int16_t* samples, std::vector<unsigned char>* packet) = 0;
};

class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Appends the samples of one packet to `pcm`; kBadInput when the codec cannot read it.
    virtual int DecodeFrame(const unsigned char* packet, size_t size,
                            std::vector<int16_t>* pcm) = 0;
};

// How a library makes its coders; each sets `code` (kOk, kNoMemory, kFailed) and returns
// null on failure. Settings have been checked.
struct CodecKind {
    std::unique_ptr<FrameEncoder> (*make_encoder)(const CodecSettings& settings, int* code);
    std::unique_ptr<FrameDecoder> (*make_decoder)(int sample_rate, int* code);
};

}  // namespace vucodec
