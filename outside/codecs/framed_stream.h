#pragma once
// The encoded stream's framing: each 20 ms frame as a 2-byte big-endian packet length and
// the packet. The stream encoder keeps the bytes that do not fill a frame for later.
#include <memory>
#include <string>
#include <vector>

#include "outside/codecs/frame_coder.h"

namespace vucodec {

class StreamEncoder {
public:
    StreamEncoder(std::unique_ptr<FrameEncoder> encoder, int sample_rate);

    // Appends the framed packets of every frame `pcm` completes to `out`. Any byte count,
    // odd ones included: a split sample waits for its second byte.
    int Append(const char* pcm, size_t size, std::string* out);
    // Pads the waiting bytes with silence to one frame and appends it; nothing when no
    // bytes wait. The encoder is done after this.
    int Finish(std::string* out);

private:
    int EncodeWaitingFrame(std::string* out);

    std::unique_ptr<FrameEncoder> encoder_;
    size_t frame_bytes_;
    std::string waiting_;  // fewer than frame_bytes_ PCM bytes
    std::vector<int16_t> samples_;
    std::vector<unsigned char> packet_;
};

// Decodes a whole framed stream, appending the samples to `pcm`. kBadInput when a length
// is 0 or runs past the end, or the decoder refuses a packet.
int DecodeFramedStream(const char* data, size_t size, FrameDecoder& decoder,
                       std::vector<int16_t>* pcm);

}  // namespace vucodec
