#pragma once
// One audio codec as the cloud engine uses it: whole buffers both ways, and streams of
// pieces. Codes are the codec libraries' own (outside/codecs/include/vu_codec.h): 0 ok,
// 1 memory, 2 bad input, 3 codec failure, 4 refused or not available. EncodeMachine turns
// them into engine codes.
#include "outside/codecs/include/vu_codec.h"

namespace kwo {

inline constexpr int kCodecOk = VU_CODEC_OK;
inline constexpr int kCodecNoMemory = VU_CODEC_NO_MEMORY;
inline constexpr int kCodecBadInput = VU_CODEC_BAD_INPUT;
inline constexpr int kCodecRefused = VU_CODEC_REFUSED;

// Every buffer a codec hands out is freed by the same codec's FreePcm or FreeBitstream
// (both accept null). Implementations may be shared by sessions on different threads;
// a stream belongs to one session at a time.
class AudioCodecerInterface {
public:
    virtual ~AudioCodecerInterface() = default;

    virtual int Encode(const char* pcm, unsigned int pcm_len, int sample_rate, int mode,
                       int quality, char** bitstream, unsigned int* bitstream_len) = 0;
    virtual int Decode(const char* bitstream, unsigned int bitstream_len, int sample_rate,
                       char** pcm, unsigned int* pcm_len) = 0;
    virtual int EncodeStreamStart(int sample_rate, int mode, int quality,
                                  VuCodecStream** stream) = 0;
    virtual int EncodeStreamEncode(VuCodecStream* stream, const char* pcm,
                                   unsigned int pcm_len, char** bitstream,
                                   unsigned int* bitstream_len) = 0;
    // Frees the stream; null out-pointers drop the flushed tail.
    virtual int EncodeStreamEnd(VuCodecStream* stream, char** bitstream,
                                unsigned int* bitstream_len) = 0;
    virtual void FreePcm(char* pcm) = 0;
    virtual void FreeBitstream(char* bitstream) = 0;
};

}  // namespace kwo
