// Encoding 10 s of speech at 16000 Hz through libvuspeex and libvuopus, beside the bare
// libspeex and libopus encoders with the same settings on the same audio: what the
// libraries' framing, buffering and copies cost over the codecs themselves.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex.h>

#include <vector>

#include "outside/codecs/include/vu_codec.h"
#include "sdk/tests/speech_audio.h"

namespace {

constexpr int kRate = 16000;
// Samples in 20 ms: 16000 / 50 = 320 samples.
constexpr int kFrame = kRate / 50;
// kMode is passed as the encoder complexity and kQuality as the quality, both to the libraries and
// to the bare encoders below.
constexpr int kMode = 3;
constexpr int kQuality = 7;

// Spoken sentences repeated to 10 s, cut to whole frames so that every encoder does the
// same frames.
const sdktest::Pcm& TenSeconds() {
    // Built once on first use, and called before each timed loop, so making the speech is never
    // timed.
    static const sdktest::Pcm speech = [] {
        sdktest::Pcm sentence = sdktest::Speak(
            "please open the window and read me the news of the day before we leave", kRate);
        sdktest::Pcm all;
        while (all.size() < static_cast<size_t>(kRate) * 10) {
            all.insert(all.end(), sentence.begin(), sentence.end());
        }
        // 160000 samples is exactly 500 frames of 320, so no encoder has to pad a partial last
        // frame.
        all.resize(static_cast<size_t>(kRate) * 10);
        return all;
    }();
    return speech;
}

// Each iteration times one whole-buffer library encode, including the library's malloc of the
// result and its release through that library's own free function.
void Library(benchmark::State& state, VuCodecEncodeFunc encode, VuCodecFreeBitstreamFunc free) {
    const sdktest::Pcm& pcm = TenSeconds();
    size_t bytes_out = 0;
    for (auto _ : state) {
        char* bits = nullptr;
        unsigned int len = 0;
        if (encode(sdktest::Bytes(pcm), sdktest::ByteCount(pcm), kRate, kMode, kQuality, &bits,
                   &len) != VU_CODEC_OK) {
            state.SkipWithError("encode failed");
            break;
        }
        // Only the last iteration's size is reported; every iteration encodes the same input.
        bytes_out = len;
        free(bits);
    }
    // Throughput counts the input PCM bytes, not the encoded ones.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sdktest::ByteCount(pcm));
    state.counters["encoded_bytes"] = static_cast<double>(bytes_out);
}

void BM_VuSpeex(benchmark::State& state) {
    Library(state, kwo_speex_encode, kwo_speex_free_bitstream);
}

void BM_VuOpus(benchmark::State& state) { Library(state, kwo_opus_encode, kwo_opus_free_bitstream); }

void BM_BareSpeex(benchmark::State& state) {
    const sdktest::Pcm& pcm = TenSeconds();
    size_t bytes_out = 0;
    std::vector<spx_int16_t> frame(kFrame);
    char packet[512];
    // Encoder creation and setup sit inside the timed loop, since the whole-buffer library call
    // also creates a new encoder on each call.
    for (auto _ : state) {
        void* encoder = speex_encoder_init(&speex_wb_mode);
        spx_int32_t off = 0, quality = kQuality, complexity = kMode;
        // VBR is turned off, then quality and complexity come from kQuality and kMode; the bits
        // are reset before each frame, so each write returns one frame's bytes.
        speex_encoder_ctl(encoder, SPEEX_SET_VBR, &off);
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        speex_encoder_ctl(encoder, SPEEX_SET_COMPLEXITY, &complexity);
        SpeexBits bits;
        speex_bits_init(&bits);
        bytes_out = 0;
        for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
            // Each frame is copied into its own buffer because speex_encode_int takes a non-const
            // input pointer.
            frame.assign(pcm.begin() + at, pcm.begin() + at + kFrame);
            speex_bits_reset(&bits);
            speex_encode_int(encoder, frame.data(), &bits);
            bytes_out += static_cast<size_t>(speex_bits_write(&bits, packet, sizeof packet));
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(encoder);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sdktest::ByteCount(pcm));
    state.counters["encoded_bytes"] = static_cast<double>(bytes_out);
}

void BM_BareOpus(benchmark::State& state) {
    const sdktest::Pcm& pcm = TenSeconds();
    size_t bytes_out = 0;
    unsigned char packet[1275];
    for (auto _ : state) {
        int error = 0;
        OpusEncoder* encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
        // The same formula OpusBitrate uses at 16000 Hz: 8000 + 7 * 2000 = 22000 bit/s.
        opus_encoder_ctl(encoder, OPUS_SET_BITRATE(8000 + kQuality * 2000));
        opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(kMode));
        opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        bytes_out = 0;
        for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
            opus_int32 n = opus_encode(encoder, pcm.data() + at, kFrame, packet, sizeof packet);
            // A negative return is an Opus error and adds nothing to the count.
            bytes_out += n > 0 ? static_cast<size_t>(n) : 0;
        }
        opus_encoder_destroy(encoder);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sdktest::ByteCount(pcm));
    state.counters["encoded_bytes"] = static_cast<double>(bytes_out);
}

BENCHMARK(BM_VuSpeex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSpeex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VuOpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
