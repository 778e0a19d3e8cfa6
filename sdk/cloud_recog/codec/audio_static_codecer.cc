/*
 * Wraps the G.711 A-law and µ-law buffer functions behind the codec interface. Create looks the
 * name up in a two-row table and builds a codec holding that row's encode and decode pointers. The
 * whole-buffer calls forward to those pointers and ignore rate, mode and quality. The three stream
 * calls clear their outputs and refuse.
 */
#include "sdk/cloud_recog/codec/audio_static_codecer.h"

#include <cstdlib>
#include <new>

#include "sdk/cloud_recog/codec/g711.h"

namespace kwo {

namespace {

// Pairs a codec name with its whole-buffer encoder and decoder from g711.h.
struct StaticCodecRow {
    const char* name;
    AudioStaticCodecer::BufferFunc encode;
    AudioStaticCodecer::BufferFunc decode;
};

constexpr StaticCodecRow kStaticCodecs[] = {
    {"alaw", &kwo_alaw_encode, &kwo_alaw_decode},
    {"ulaw", &kwo_ulaw_encode, &kwo_ulaw_decode},
};

}  // namespace

std::unique_ptr<AudioStaticCodecer> AudioStaticCodecer::Create(const std::string& name) {
    for (const StaticCodecRow& row : kStaticCodecs) {
        // The comparison is exact, so "ALAW" or "a-law" gets null.
        if (name == row.name) {
            return std::unique_ptr<AudioStaticCodecer>(
                new (std::nothrow) AudioStaticCodecer(row.encode, row.decode));
        }
    }
    return nullptr;
}

int AudioStaticCodecer::Encode(const char* pcm, unsigned int pcm_len, int, int, int,
                               char** bitstream, unsigned int* bitstream_len) {
    return encode_(pcm, pcm_len, bitstream, bitstream_len);
}

int AudioStaticCodecer::Decode(const char* bitstream, unsigned int bitstream_len, int,
                               char** pcm, unsigned int* pcm_len) {
    return decode_(bitstream, bitstream_len, pcm, pcm_len);
}

int AudioStaticCodecer::EncodeStreamStart(int, int, int, VuCodecStream** stream) {
    // Nulls the stream, so a caller that checks it never uses stale memory.
    if (stream != nullptr) *stream = nullptr;
    return kCodecRefused;
}

int AudioStaticCodecer::EncodeStreamEncode(VuCodecStream*, const char*, unsigned int,
                                           char** bitstream, unsigned int* bitstream_len) {
    if (bitstream != nullptr) *bitstream = nullptr;
    if (bitstream_len != nullptr) *bitstream_len = 0;
    return kCodecRefused;
}

int AudioStaticCodecer::EncodeStreamEnd(VuCodecStream*, char** bitstream,
                                        unsigned int* bitstream_len) {
    if (bitstream != nullptr) *bitstream = nullptr;
    if (bitstream_len != nullptr) *bitstream_len = 0;
    return kCodecRefused;
}

// Buffers are released with std::free, so the g711 functions must allocate their outputs with
// malloc, calloc or realloc.
void AudioStaticCodecer::FreePcm(char* pcm) { std::free(pcm); }

void AudioStaticCodecer::FreeBitstream(char* bitstream) { std::free(bitstream); }

}  // namespace kwo
