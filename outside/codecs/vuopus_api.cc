// libvuopus.so's seven exported functions (vu_codec.h) over the Opus frame coders.
#include "outside/codecs/codec_boundary.h"
#include "outside/codecs/opus_frames.h"

using vucodec::OpusKind;

// Every export forwards to a vucodec boundary function. The calls that create coders pass
// OpusKind(), which supplies the Opus encoder and decoder factories.
int kwo_opus_encode(const char* pcm, unsigned int pcm_len, int sample_rate, int mode,
                    int quality, char** bitstream, unsigned int* bitstream_len) {
    return vucodec::BoundaryEncode(OpusKind(), pcm, pcm_len, sample_rate, mode, quality,
                                   bitstream, bitstream_len);
}

int kwo_opus_decode(const char* bitstream, unsigned int bitstream_len, int sample_rate,
                    char** pcm, unsigned int* pcm_len) {
    return vucodec::BoundaryDecode(OpusKind(), bitstream, bitstream_len, sample_rate, pcm,
                                   pcm_len);
}

int kwo_opus_encode_start(int sample_rate, int mode, int quality, VuCodecStream** stream) {
    return vucodec::BoundaryEncodeStart(OpusKind(), sample_rate, mode, quality, stream);
}

int kwo_opus_encode_stream(VuCodecStream* stream, const char* pcm, unsigned int pcm_len,
                           char** bitstream, unsigned int* bitstream_len) {
    // No kind is passed here: the boundary reaches the coder through the stream that encode_start
    // made.
    return vucodec::BoundaryEncodeStream(stream, pcm, pcm_len, bitstream, bitstream_len);
}

int kwo_opus_encode_end(VuCodecStream* stream, char** bitstream, unsigned int* bitstream_len) {
    return vucodec::BoundaryEncodeEnd(stream, bitstream, bitstream_len);
}

// Both free functions use the same BoundaryFree, so pcm and bitstream buffers are released the
// same way and must come from this library.
int kwo_opus_free_pcm(char* pcm) { return vucodec::BoundaryFree(pcm); }

int kwo_opus_free_bitstream(char* bitstream) { return vucodec::BoundaryFree(bitstream); }
