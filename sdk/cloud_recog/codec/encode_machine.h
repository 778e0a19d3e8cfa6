#pragma once
// The encoding of one engine's audio for the cloud, per utterance: the session's
// `audioformat`, `encode` and `enclevel`, the codec they ask for, and the codec stream of
// the utterance under way.
//
// Engine codes: 0; 7 for a conversion that is not done (A-law to µ-law and back, Speex or
// Opus from 8 kHz audio); 21 (KWO_ERR_CODEC) when the codec is missing or refuses; 2 when
// it runs out of memory; -1 for any other codec failure (logged "encode ret:%d" with the
// codec's code).
//
// Threads: all calls are serialised by the machine's own lock.
#include <string>

#include "sdk/cloud_recog/codec/codec_instance.h"
#include "sdk/common/config_map.h"
#include "sdk/common/vu_thread_mutex.h"
#include "sdk/include/kwo_errors.h"

namespace kwo {

inline constexpr int kCodecMissing = KWO_ERR_CODEC;
inline constexpr int kCodecFailed = -1;

struct EncodedAudio {
    std::string bytes;   // what goes into the request body; may be empty
    std::string format;  // the `audioformat` the task configuration names for it
};

class EncodeMachine {
public:
    explicit EncodeMachine(CodecInstance& codecs = CodecInstance::Process());
    ~EncodeMachine();
    EncodeMachine(const EncodeMachine&) = delete;
    EncodeMachine& operator=(const EncodeMachine&) = delete;

    // At the start of each utterance or one-shot request: reads `audioformat`
    // (default "pcm16k16bit"), `encode` ("none") and `enclevel` (7) and takes the codec from
    // the registry unless `encode` is "none" or the audio's own coding. A stream left open
    // by the previous utterance is dropped.
    void SetUp(const ConfigMap& map);

    // Encodes one piece. Empty input, and Speex or Opus pieces under 640 bytes, give no
    // bytes (and 0); the format name is set in every case. Speex and Opus start the
    // utterance's stream at the first piece (sample rate, mode 3, quality `enclevel`); the
    // bytes are whole frames, and what does not fill one waits for the next piece.
    int AppendEncodeStream(const char* voice, size_t length, EncodedAudio* out);

    // After the utterance's last piece: the stream's waiting audio as one padded frame
    // (no bytes when no stream is open or nothing waits), and the stream closed.
    int EndEncodeStream(EncodedAudio* out);

private:
    bool ToG711() const { return encode_ == "alaw" || encode_ == "ulaw"; }
    bool PassesThrough() const;
    // The codec's code as an engine code, logging failures.
    int EngineCode(int codec_code);
    // Hands the codec's buffer to `out` and frees it.
    void TakeBitstream(char* bits, unsigned int len, EncodedAudio* out);
    void DropStream();

    CodecInstance& codecs_;
    CVuThreadMutex mutex_;
    std::string audioformat_ = "pcm16k16bit";
    std::string encode_ = "none";
    int enclevel_ = 7;
    AudioCodecerInterface* codec_ = nullptr;
    VuCodecStream* stream_ = nullptr;
};

}  // namespace kwo
