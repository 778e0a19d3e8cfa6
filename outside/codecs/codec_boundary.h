#pragma once
// The seven exported functions written once for any codec: argument checks, copies into
// malloc'd buffers that the library's free functions release, and no exception crossing
// into the caller. Each library's exported functions forward here with its CodecKind.
#include "outside/codecs/frame_coder.h"
#include "outside/codecs/include/vu_codec.h"

namespace vucodec {

int BoundaryEncode(const CodecKind& kind, const char* pcm, unsigned int pcm_len,
                   int sample_rate, int mode, int quality, char** bitstream,
                   unsigned int* bitstream_len) noexcept;
int BoundaryDecode(const CodecKind& kind, const char* bitstream, unsigned int bitstream_len,
                   int sample_rate, char** pcm, unsigned int* pcm_len) noexcept;
int BoundaryEncodeStart(const CodecKind& kind, int sample_rate, int mode, int quality,
                        VuCodecStream** stream) noexcept;
int BoundaryEncodeStream(VuCodecStream* stream, const char* pcm, unsigned int pcm_len,
                         char** bitstream, unsigned int* bitstream_len) noexcept;
int BoundaryEncodeEnd(VuCodecStream* stream, char** bitstream,
                      unsigned int* bitstream_len) noexcept;
int BoundaryFree(char* buffer) noexcept;

}  // namespace vucodec
