#pragma once
// The built-in codecs, "alaw" and "ulaw" (G.711): whole buffers only. Rate, mode and quality
// do not apply to them; streams are refused (4).
#include <memory>
#include <string>

#include "sdk/cloud_recog/codec/audio_codecer_interface.h"

namespace kwo {

class AudioStaticCodecer : public AudioCodecerInterface {
public:
    using BufferFunc = int (*)(const char* in, unsigned int in_len, char** out,
                               unsigned int* out_len);

    // For "alaw" or "ulaw"; null for any other name (or when it cannot be allocated).
    static std::unique_ptr<AudioStaticCodecer> Create(const std::string& name);

    int Encode(const char* pcm, unsigned int pcm_len, int sample_rate, int mode, int quality,
               char** bitstream, unsigned int* bitstream_len) override;
    int Decode(const char* bitstream, unsigned int bitstream_len, int sample_rate, char** pcm,
               unsigned int* pcm_len) override;
    int EncodeStreamStart(int sample_rate, int mode, int quality,
                          VuCodecStream** stream) override;
    int EncodeStreamEncode(VuCodecStream* stream, const char* pcm, unsigned int pcm_len,
                           char** bitstream, unsigned int* bitstream_len) override;
    int EncodeStreamEnd(VuCodecStream* stream, char** bitstream,
                        unsigned int* bitstream_len) override;
    void FreePcm(char* pcm) override;
    void FreeBitstream(char* bitstream) override;

private:
    AudioStaticCodecer(BufferFunc encode, BufferFunc decode) : encode_(encode), decode_(decode) {}

    BufferFunc encode_;
    BufferFunc decode_;
};

}  // namespace kwo
