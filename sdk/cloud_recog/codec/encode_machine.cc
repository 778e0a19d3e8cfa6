/*
 * Turns each piece of a session's audio into the bytes sent to the service. SetUp, under the
 * mutex, drops any open stream, reads audioformat, encode and enclevel, and picks a codec unless
 * the audio passes through unchanged. AppendEncodeStream copies pass-through pieces, encodes one
 * whole buffer at a time when ToG711 holds, and otherwise feeds one stream that is opened at the
 * first encoded piece. EndEncodeStream flushes and closes that stream. All three calls share
 * audioformat_, encode_, codec_ and stream_ under the same lock.
 */
#include "sdk/cloud_recog/codec/encode_machine.h"

#include <limits>

#include "sdk/cloud_recog/codec/audio_format.h"
#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_errors.h"

namespace kwo {

namespace {

constexpr const char* kMethod = "EncodeMachine::AppendEncodeStream";
// Speex and Opus pieces shorter than one 20 ms frame at 16 kHz are not worth a request.
constexpr size_t kShortestStreamPiece = 640;
// The mode the engine always asks of the stream codecs (their complexity).
constexpr int kStreamMode = 3;
constexpr int kDefaultEnclevel = 7;

}  // namespace

EncodeMachine::EncodeMachine(CodecInstance& codecs) : codecs_(codecs) {}

EncodeMachine::~EncodeMachine() { DropStream(); }

void EncodeMachine::DropStream() {
    // The stream needs codec_ to end it, and the null out-pointers discard the flushed tail.
    if (stream_ != nullptr && codec_ != nullptr) codec_->EncodeStreamEnd(stream_, nullptr, nullptr);
    stream_ = nullptr;
}

void EncodeMachine::SetUp(const ConfigMap& map) {
    CVuAutoLock lock(mutex_);
    DropStream();
    const std::string* format = FindConfigValue(map, "audioformat");
    const std::string* encode = FindConfigValue(map, "encode");
    const std::string* level = FindConfigValue(map, "enclevel");
    // Missing keys fall back to pcm16k16bit and "none".
    audioformat_ = format != nullptr ? *format : "pcm16k16bit";
    encode_ = encode != nullptr ? *encode : "none";
    // A missing or unparseable enclevel becomes 7.
    if (level == nullptr || !ParseConfigInt(*level, &enclevel_)) enclevel_ = kDefaultEnclevel;
    // Pass-through leaves codec_ null. GetCodec returns null only on a failed allocation, which
    // AppendEncodeStream reports as kCodecMissing.
    codec_ = PassesThrough() ? nullptr : codecs_.GetCodec(encode_);
}

bool EncodeMachine::PassesThrough() const {
    // For example, alaw8k8bit with encode "alaw" is sent unchanged.
    return encode_ == "none" || encode_ == CodingOf(audioformat_);
}

int EncodeMachine::EngineCode(int codec_code) {
    if (codec_code == kCodecOk) return KWO_SUCCESS;
    KWO_LOG(kLogError, "[%s][%s] encode ret:%d", kTagCloud, kMethod, codec_code);
    if (codec_code == kCodecNoMemory) return KWO_ERR_NO_MEMORY;
    // A refusal (missing library or function) becomes kCodecMissing, and bad input or codec
    // failure becomes kCodecFailed.
    if (codec_code == kCodecRefused) return kCodecMissing;
    return kCodecFailed;
}

void EncodeMachine::TakeBitstream(char* bits, unsigned int len, EncodedAudio* out) {
    // A null bitstream leaves bytes empty; FreeBitstream still runs, and it accepts null.
    if (bits != nullptr) out->bytes.assign(bits, len);
    codec_->FreeBitstream(bits);
}

int EncodeMachine::AppendEncodeStream(const char* voice, size_t length, EncodedAudio* out) {
    CVuAutoLock lock(mutex_);
    // Bytes are cleared and the format set first, so every early return leaves empty bytes under
    // the encoded name.
    out->bytes.clear();
    out->format = EncodedFormatName(audioformat_, encode_);
    const bool passes = PassesThrough();
    const bool to_g711 = ToG711();
    if (voice == nullptr || length == 0) return KWO_SUCCESS;
    // A 320-byte piece bound for a stream codec returns success with no bytes and is not carried
    // into the next call.
    if (!passes && !to_g711 && length < kShortestStreamPiece) return KWO_SUCCESS;
    if (passes) {
        out->bytes.assign(voice, length);
        out->format = audioformat_;
        return KWO_SUCCESS;
    }
    const std::string coding = CodingOf(audioformat_);
    const int rate = SampleRateOf(audioformat_);
    // G.711 targets need PCM input, so alaw16k8bit to "ulaw" is a format error.
    if (to_g711 && coding != "pcm") return KWO_ERR_AUDIO_FORMAT;
    // Stream codecs need 16 kHz, so pcm8k16bit to "speex" is a format error.
    if (!to_g711 && rate == 8000) return KWO_ERR_AUDIO_FORMAT;
    // The codec interface takes unsigned int lengths, so longer pieces are refused as bad input.
    if (length > std::numeric_limits<unsigned int>::max()) return EngineCode(kCodecBadInput);
    if (codec_ == nullptr) return kCodecMissing;

    // A-law and µ-law audio is expanded to 16-bit samples before the stream codec.
    const char* pcm = voice;
    unsigned int pcm_len = static_cast<unsigned int>(length);
    char* expanded = nullptr;
    AudioCodecerInterface* expander = nullptr;
    if (coding != "pcm") {
        expander = codecs_.GetCodec(coding);
        if (expander == nullptr) return kCodecMissing;
        // Pcm_len is overwritten with the expanded length, which the encoder then uses.
        int rc = expander->Decode(voice, pcm_len, rate, &expanded, &pcm_len);
        if (rc != kCodecOk) return EngineCode(rc);
        pcm = expanded;
    }

    char* bits = nullptr;
    unsigned int bits_len = 0;
    int rc = kCodecOk;
    if (to_g711) {
        rc = codec_->Encode(pcm, pcm_len, rate, kStreamMode, enclevel_, &bits, &bits_len);
    } else {
        // The stream opens at the first encoded piece and stays open across calls until
        // EndEncodeStream, SetUp or the destructor.
        if (stream_ == nullptr) rc = codec_->EncodeStreamStart(rate, kStreamMode, enclevel_, &stream_);
        if (rc == kCodecOk) rc = codec_->EncodeStreamEncode(stream_, pcm, pcm_len, &bits, &bits_len);
    }
    // The expanded buffer is freed before the result is checked, so an encode failure does not
    // leak it.
    if (expander != nullptr) expander->FreePcm(expanded);
    if (rc != kCodecOk) return EngineCode(rc);
    TakeBitstream(bits, bits_len, out);
    return KWO_SUCCESS;
}

int EncodeMachine::EndEncodeStream(EncodedAudio* out) {
    CVuAutoLock lock(mutex_);
    out->bytes.clear();
    out->format = EncodedFormatName(audioformat_, encode_);
    // When no stream was opened, this returns success with empty bytes.
    if (stream_ == nullptr || codec_ == nullptr) return KWO_SUCCESS;
    char* bits = nullptr;
    unsigned int bits_len = 0;
    int rc = codec_->EncodeStreamEnd(stream_, &bits, &bits_len);
    // EncodeStreamEnd frees the stream, so stream_ is cleared even when the call fails.
    stream_ = nullptr;
    if (rc != kCodecOk) return EngineCode(rc);
    TakeBitstream(bits, bits_len, out);
    return KWO_SUCCESS;
}

}  // namespace kwo
