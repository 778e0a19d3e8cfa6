/*
 * Adapts libopus to the FrameEncoder and FrameDecoder interfaces. The factories create and
 * configure an Opus state and wrap it in an object that destroys it; OpusKind hands those
 * factories to the shared boundary code. Each encode writes one 20 ms frame into a buffer of the
 * largest packet size, then shrinks the buffer to what Opus wrote. Each decode writes into a
 * buffer sized for the longest packet and appends only the samples it got.
 */
#include "outside/codecs/opus_frames.h"

#include <opus/opus.h>

#include <new>

namespace vucodec {

namespace {

// The largest packet Opus makes for one frame.
constexpr int kMaxPacket = 1275;
// A packet may hold up to 120 ms; decode room for that much.
int MaxPacketSamples(int sample_rate) { return sample_rate * 120 / 1000; }

class OpusFrameEncoder : public FrameEncoder {
public:
    // The object owns state_ and destroys it; copying is deleted so the state is destroyed only
    // once.
    OpusFrameEncoder(OpusEncoder* state, int frame_size) : state_(state), frame_size_(frame_size) {}
    ~OpusFrameEncoder() override { opus_encoder_destroy(state_); }
    OpusFrameEncoder(const OpusFrameEncoder&) = delete;
    OpusFrameEncoder& operator=(const OpusFrameEncoder&) = delete;

    int EncodeFrame(const int16_t* samples, std::vector<unsigned char>* packet) override {
        packet->resize(kMaxPacket);
        opus_int32 written = opus_encode(state_, samples, frame_size_, packet->data(), kMaxPacket);
        // Opus returns a negative error code; zero bytes also counts as failure because a framed
        // packet may not be empty.
        if (written <= 0) return kFailed;
        packet->resize(static_cast<size_t>(written));
        return kOk;
    }

private:
    OpusEncoder* state_;
    int frame_size_;
};

class OpusFrameDecoder : public FrameDecoder {
public:
    OpusFrameDecoder(OpusDecoder* state, int sample_rate)
        : state_(state), frame_(static_cast<size_t>(MaxPacketSamples(sample_rate))) {}
    ~OpusFrameDecoder() override { opus_decoder_destroy(state_); }
    OpusFrameDecoder(const OpusFrameDecoder&) = delete;
    OpusFrameDecoder& operator=(const OpusFrameDecoder&) = delete;

    int DecodeFrame(const unsigned char* packet, size_t size,
                    std::vector<int16_t>* pcm) override {
        int samples = opus_decode(state_, packet, static_cast<opus_int32>(size), frame_.data(),
                                  static_cast<int>(frame_.size()), 0);
        // Only the samples Opus reports are appended, not the whole buffer.
        if (samples < 0) return kBadInput;
        pcm->insert(pcm->end(), frame_.begin(), frame_.begin() + samples);
        return kOk;
    }

private:
    OpusDecoder* state_;
    std::vector<opus_int16> frame_;
};

std::unique_ptr<FrameEncoder> MakeEncoder(const CodecSettings& settings, int* code) {
    int error = OPUS_OK;
    OpusEncoder* state =
        opus_encoder_create(settings.sample_rate, 1, OPUS_APPLICATION_VOIP, &error);
    if (state == nullptr || error != OPUS_OK) {
        *code = error == OPUS_ALLOC_FAIL ? kNoMemory : kFailed;
        return nullptr;
    }
    if (opus_encoder_ctl(state, OPUS_SET_BITRATE(OpusBitrate(settings.sample_rate,
                                                             settings.quality))) != OPUS_OK ||
        opus_encoder_ctl(state, OPUS_SET_COMPLEXITY(settings.mode)) != OPUS_OK ||
        opus_encoder_ctl(state, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)) != OPUS_OK) {
        // The state is destroyed here because no wrapper owns it yet.
        opus_encoder_destroy(state);
        *code = kFailed;
        return nullptr;
    }
    auto* encoder =
        new (std::nothrow) OpusFrameEncoder(state, FrameSamples(settings.sample_rate));
    if (encoder == nullptr) {
        opus_encoder_destroy(state);
        *code = kNoMemory;
        return nullptr;
    }
    *code = kOk;
    return std::unique_ptr<FrameEncoder>(encoder);
}

std::unique_ptr<FrameDecoder> MakeDecoder(int sample_rate, int* code) {
    int error = OPUS_OK;
    OpusDecoder* state = opus_decoder_create(sample_rate, 1, &error);
    if (state == nullptr || error != OPUS_OK) {
        *code = error == OPUS_ALLOC_FAIL ? kNoMemory : kFailed;
        return nullptr;
    }
    auto* decoder = new (std::nothrow) OpusFrameDecoder(state, sample_rate);
    if (decoder == nullptr) {
        opus_decoder_destroy(state);
        *code = kNoMemory;
        return nullptr;
    }
    *code = kOk;
    return std::unique_ptr<FrameDecoder>(decoder);
}

}  // namespace

int OpusBitrate(int sample_rate, int quality) {
    // The bitrate in bit/s grows with quality. At quality 7 it is 8000 + 14000 = 22000 at 16000
    // Hz, and 6000 + 8400 = 14400 at 8000 Hz.
    return sample_rate == 16000 ? 8000 + quality * 2000 : 6000 + quality * 1200;
}

const CodecKind& OpusKind() {
    // A function-local static is made on the first call, so the returned reference stays valid for
    // the rest of the program.
    static const CodecKind kind{&MakeEncoder, &MakeDecoder};
    return kind;
}

}  // namespace vucodec
