/* The codec libraries libvuspeex.so and libvuopus.so: 16-bit mono PCM at 8000 or 16000 Hz
 * compressed into a framed stream for the cloud recognition service, and back.
 *
 *   VuCodecStream *stream = NULL;
 *   if (kwo_speex_encode_start(16000, 3, 7, &stream) != 0) return;
 *   while (more audio) {
 *       char *bits = NULL;
 *       unsigned int bits_len = 0;
 *       if (kwo_speex_encode_stream(stream, pcm, pcm_len, &bits, &bits_len) == 0)
 *           send(bits, bits_len);              // may be empty: nothing filled a frame yet
 *       kwo_speex_free_bitstream(bits);
 *   }
 *   char *tail = NULL;
 *   unsigned int tail_len = 0;
 *   kwo_speex_encode_end(stream, &tail, &tail_len);   // frees the stream in every case
 *   send(tail, tail_len);
 *   kwo_speex_free_bitstream(tail);
 *
 * libvuspeex.so exports the seven kwo_speex_* functions below and nothing else, libvuopus.so
 * the seven kwo_opus_* functions; they behave alike. A loader binds them by name, so the
 * function types are given as typedefs too.
 *
 * The encoded stream is a run of frames, each a 2-byte big-endian packet length (1..65535)
 * followed by that many bytes of one codec packet holding 20 ms of audio (160 samples at
 * 8000 Hz, 320 at 16000 Hz). There is no header: the receiver must know the sample rate
 * (README.md). Concatenated outputs of one stream, start to end, form one valid stream.
 *
 * Arguments:
 *   sample_rate  8000 or 16000
 *   mode         encoder complexity, 0 (cheapest) to 10; the SDK passes 3
 *   quality      0 (smallest) to 10 (best)
 *
 * Codes (only ever appended):
 *   0 VU_CODEC_OK
 *   1 VU_CODEC_NO_MEMORY      an allocation failed
 *   2 VU_CODEC_BAD_INPUT      null pointer, empty or odd-length PCM for a whole encode, a
 *                             bitstream that is cut short or that the codec cannot read
 *   3 VU_CODEC_FAILED         the codec itself failed
 *   4 VU_CODEC_REFUSED        sample rate, mode or quality outside the ranges above
 *
 * Memory: every buffer a function returns is allocated by the library and freed by the
 * matching free function of the same library (kwo_<name>_free_pcm for decoded PCM,
 * kwo_<name>_free_bitstream for encoded bytes); both accept NULL. On any non-zero code the
 * out-pointers are NULL and the lengths 0. A stream is freed by kwo_<name>_encode_end,
 * whatever it returns.
 *
 * Threads: a stream may be used by one thread at a time; different streams, and the whole-
 * buffer functions, run in parallel. No function prints or throws. */
#ifndef VU_CODEC_H
#define VU_CODEC_H

#if defined(__GNUC__) || defined(__clang__)
#define VU_CODEC_API __attribute__((visibility("default")))
#else
#define VU_CODEC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum VuCodecCode {
    VU_CODEC_OK = 0,
    VU_CODEC_NO_MEMORY = 1,
    VU_CODEC_BAD_INPUT = 2,
    VU_CODEC_FAILED = 3,
    VU_CODEC_REFUSED = 4
};

/* One encoding stream: the encoder's state and the PCM bytes that did not fill a frame. */
typedef struct VuCodecStream VuCodecStream;

/* Encodes `pcm_len` bytes of PCM (even, non-zero) as one stream: the same bytes as start,
 * one stream call and end. Free *bitstream with the library's free_bitstream. */
typedef int (*VuCodecEncodeFunc)(const char *pcm, unsigned int pcm_len, int sample_rate,
                                 int mode, int quality, char **bitstream,
                                 unsigned int *bitstream_len);
/* Decodes a whole encoded stream into PCM at `sample_rate` (the rate it was encoded at);
 * each frame gives 20 ms. Free *pcm with the library's free_pcm. */
typedef int (*VuCodecDecodeFunc)(const char *bitstream, unsigned int bitstream_len,
                                 int sample_rate, char **pcm, unsigned int *pcm_len);
/* Opens a stream; *stream is NULL on failure. */
typedef int (*VuCodecEncodeStartFunc)(int sample_rate, int mode, int quality,
                                      VuCodecStream **stream);
/* Takes any number of PCM bytes (0 and odd counts included) and returns the frames they
 * complete; the rest waits for the next call. *bitstream is NULL when no frame is complete. */
typedef int (*VuCodecEncodeStreamFunc)(VuCodecStream *stream, const char *pcm,
                                       unsigned int pcm_len, char **bitstream,
                                       unsigned int *bitstream_len);
/* Pads what is left with silence to a whole frame, returns that frame (nothing when no
 * bytes were left) and frees the stream. `bitstream` and `bitstream_len` may be NULL to
 * drop the tail, as on a cancel. A NULL stream is 2. */
typedef int (*VuCodecEncodeEndFunc)(VuCodecStream *stream, char **bitstream,
                                    unsigned int *bitstream_len);
typedef int (*VuCodecFreePcmFunc)(char *pcm);
typedef int (*VuCodecFreeBitstreamFunc)(char *bitstream);

VU_CODEC_API int kwo_speex_encode(const char *pcm, unsigned int pcm_len, int sample_rate,
                                  int mode, int quality, char **bitstream,
                                  unsigned int *bitstream_len);
VU_CODEC_API int kwo_speex_decode(const char *bitstream, unsigned int bitstream_len,
                                  int sample_rate, char **pcm, unsigned int *pcm_len);
VU_CODEC_API int kwo_speex_encode_start(int sample_rate, int mode, int quality,
                                        VuCodecStream **stream);
VU_CODEC_API int kwo_speex_encode_stream(VuCodecStream *stream, const char *pcm,
                                         unsigned int pcm_len, char **bitstream,
                                         unsigned int *bitstream_len);
VU_CODEC_API int kwo_speex_encode_end(VuCodecStream *stream, char **bitstream,
                                      unsigned int *bitstream_len);
VU_CODEC_API int kwo_speex_free_pcm(char *pcm);
VU_CODEC_API int kwo_speex_free_bitstream(char *bitstream);

VU_CODEC_API int kwo_opus_encode(const char *pcm, unsigned int pcm_len, int sample_rate,
                                 int mode, int quality, char **bitstream,
                                 unsigned int *bitstream_len);
VU_CODEC_API int kwo_opus_decode(const char *bitstream, unsigned int bitstream_len,
                                 int sample_rate, char **pcm, unsigned int *pcm_len);
VU_CODEC_API int kwo_opus_encode_start(int sample_rate, int mode, int quality,
                                       VuCodecStream **stream);
VU_CODEC_API int kwo_opus_encode_stream(VuCodecStream *stream, const char *pcm,
                                        unsigned int pcm_len, char **bitstream,
                                        unsigned int *bitstream_len);
VU_CODEC_API int kwo_opus_encode_end(VuCodecStream *stream, char **bitstream,
                                     unsigned int *bitstream_len);
VU_CODEC_API int kwo_opus_free_pcm(char *pcm);
VU_CODEC_API int kwo_opus_free_bitstream(char *bitstream);

#ifdef __cplusplus
}
#endif

#endif /* VU_CODEC_H */
