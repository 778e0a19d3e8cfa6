/*
 * Wraps Speex encoder and decoder states as FrameEncoder and FrameDecoder objects, and publishes
 * their two factories through SpeexKind. MakeEncoder picks narrowband or wideband by sample rate,
 * turns VBR off, and sets quality and complexity, taking complexity from settings.mode. It refuses
 * the mode if the library's frame size differs from FrameSamples; MakeDecoder turns on the
 * enhancer. Each coder owns its Speex state and a SpeexBits buffer and frees both on destruction.
 * Each call reuses a buffer of exactly one frame: EncodeFrame makes one packet from one frame, and
 * DecodeFrame appends one frame of samples for each packet.
 */
#include "outside/codecs/speex_frames.h"

#include <speex/speex.h>

#include <new>

namespace vucodec {

namespace {

const SpeexMode* ModeFor(int sample_rate) {
    // Only 16000 selects wideband; every other rate, 8000 included, falls to narrowband.
    return sample_rate == 16000 ? &speex_wb_mode : &speex_nb_mode;
}

// Large enough for one frame of the widest mode at the highest quality (under 110 bytes).
constexpr int kMaxPacket = 512;

class SpeexFrameEncoder : public FrameEncoder {
public:
    // Takes ownership of `state`, which the destructor releases, and sizes the reused frame buffer
    // to `frame_size` samples.
    SpeexFrameEncoder(void* state, int frame_size) : state_(state), frame_(frame_size) {
        speex_bits_init(&bits_);
    }
    ~SpeexFrameEncoder() override {
        speex_bits_destroy(&bits_);
        speex_encoder_destroy(state_);
    }
    SpeexFrameEncoder(const SpeexFrameEncoder&) = delete;
    SpeexFrameEncoder& operator=(const SpeexFrameEncoder&) = delete;

    int EncodeFrame(const int16_t* samples, std::vector<unsigned char>* packet) override {
        // Clearing the bits first makes each packet hold only this frame, not leftovers from the
        // previous call.
        speex_bits_reset(&bits_);
        // speex_encode_int takes a frame it may write to; the caller's samples stay intact.
        frame_.assign(samples, samples + frame_.size());
        speex_encode_int(state_, frame_.data(), &bits_);
        // Grows the packet to the bound, lets Speex write into it, then shrinks it to the bytes
        // actually written.
        packet->resize(kMaxPacket);
        int written = speex_bits_write(&bits_, reinterpret_cast<char*>(packet->data()),
                                       kMaxPacket);
        if (written <= 0) return kFailed;
        packet->resize(static_cast<size_t>(written));
        return kOk;
    }

private:
    void* state_;
    SpeexBits bits_{};
    std::vector<spx_int16_t> frame_;
};

class SpeexFrameDecoder : public FrameDecoder {
public:
    SpeexFrameDecoder(void* state, int frame_size) : state_(state), frame_(frame_size) {
        speex_bits_init(&bits_);
    }
    ~SpeexFrameDecoder() override {
        speex_bits_destroy(&bits_);
        speex_decoder_destroy(state_);
    }
    SpeexFrameDecoder(const SpeexFrameDecoder&) = delete;
    SpeexFrameDecoder& operator=(const SpeexFrameDecoder&) = delete;

    int DecodeFrame(const unsigned char* packet, size_t size,
                    std::vector<int16_t>* pcm) override {
        // The Speex reader takes a non-const char pointer, hence the cast.
        speex_bits_read_from(&bits_, const_cast<char*>(reinterpret_cast<const char*>(packet)),
                             static_cast<int>(size));
        if (speex_decode_int(state_, &bits_, frame_.data()) != 0) return kBadInput;
        // Appends rather than replaces, so decoding a stream packet by packet grows `pcm` by one
        // frame per call.
        pcm->insert(pcm->end(), frame_.begin(), frame_.end());
        return kOk;
    }

private:
    void* state_;
    SpeexBits bits_{};
    std::vector<spx_int16_t> frame_;
};

std::unique_ptr<FrameEncoder> MakeEncoder(const CodecSettings& settings, int* code) {
    void* state = speex_encoder_init(ModeFor(settings.sample_rate));
    if (state == nullptr) {
        *code = kNoMemory;
        return nullptr;
    }
    spx_int32_t off = 0;
    spx_int32_t quality = settings.quality;
    spx_int32_t complexity = settings.mode;
    spx_int32_t frame_size = 0;
    // VBR off gives a constant bit rate at the chosen quality.
    speex_encoder_ctl(state, SPEEX_SET_VBR, &off);
    speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frame_size);
    // Packets carry exactly one frame: at 16000 Hz, 20 ms is 320 samples. A mode whose frame
    // differs is destroyed and reported as kFailed.
    if (frame_size != FrameSamples(settings.sample_rate)) {
        speex_encoder_destroy(state);
        *code = kFailed;
        return nullptr;
    }
    // nothrow new turns allocation failure into kNoMemory rather than an exception; the state is
    // freed by hand because no object owns it yet.
    auto* encoder = new (std::nothrow) SpeexFrameEncoder(state, frame_size);
    if (encoder == nullptr) {
        speex_encoder_destroy(state);
        *code = kNoMemory;
        return nullptr;
    }
    *code = kOk;
    return std::unique_ptr<FrameEncoder>(encoder);
}

std::unique_ptr<FrameDecoder> MakeDecoder(int sample_rate, int* code) {
    void* state = speex_decoder_init(ModeFor(sample_rate));
    if (state == nullptr) {
        *code = kNoMemory;
        return nullptr;
    }
    spx_int32_t on = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &on);
    // The frame size comes from FrameSamples rather than being queried from the decoder.
    auto* decoder = new (std::nothrow) SpeexFrameDecoder(state, FrameSamples(sample_rate));
    if (decoder == nullptr) {
        speex_decoder_destroy(state);
        *code = kNoMemory;
        return nullptr;
    }
    *code = kOk;
    return std::unique_ptr<FrameDecoder>(decoder);
}

}  // namespace

const CodecKind& SpeexKind() {
    // A function-local static is built once, on first call, with thread-safe initialization.
    static const CodecKind kind{&MakeEncoder, &MakeDecoder};
    return kind;
}

}  // namespace vucodec
