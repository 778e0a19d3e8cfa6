#pragma once
// A codec in an outside library, "libvu<name>.so", bound at first use by the seven function
// names "kwo_<name>_encode", "_decode", "_encode_start", "_encode_stream", "_encode_end",
// "_free_pcm", "_free_bitstream" (outside/codecs/include/vu_codec.h).
//
// The library file is looked for first beside the library that holds this code (the cloud
// engine plug-in; in a test, the test program), then by the dynamic loader's ordinary
// search (LD_LIBRARY_PATH, the run paths of the program, the system folders). A load that
// fails is logged and tried again at the next use; a missing library or function makes the
// operation return 4 (refused). The library is freed when the object is destroyed.
//
// Threads: any number of threads may use one object; binding is serialised, the codec's
// functions run unlocked (each stream used by one thread at a time).
#include <mutex>
#include <string>

#include "sdk/cloud_recog/codec/audio_codecer_interface.h"

namespace kwo {

class AudioShareodecer : public AudioCodecerInterface {
public:
    explicit AudioShareodecer(const std::string& name);
    ~AudioShareodecer() override;
    AudioShareodecer(const AudioShareodecer&) = delete;
    AudioShareodecer& operator=(const AudioShareodecer&) = delete;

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

    // "libvu<name>.so".
    const std::string& library_file() const { return library_file_; }

private:
    // Whether `*slot` is bound, binding "kwo_<name><suffix>" (and loading the library) when
    // needed. `method` names the caller in the log.
    template <typename Func>
    bool Bound(const char* method, const char* suffix, Func* slot);
    bool LoadLocked(const char* method);

    std::string name_;
    std::string library_file_;
    std::mutex mutex_;
    void* handle_ = nullptr;
    VuCodecEncodeFunc encode_ = nullptr;
    VuCodecDecodeFunc decode_ = nullptr;
    VuCodecEncodeStartFunc encode_start_ = nullptr;
    VuCodecEncodeStreamFunc encode_stream_ = nullptr;
    VuCodecEncodeEndFunc encode_end_ = nullptr;
    VuCodecFreePcmFunc free_pcm_ = nullptr;
    VuCodecFreeBitstreamFunc free_bitstream_ = nullptr;
};

}  // namespace kwo
