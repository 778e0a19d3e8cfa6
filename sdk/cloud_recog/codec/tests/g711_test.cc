// G.711 as the built-in codecs do it: the standard's reference points, the quantisation
// error over every 16-bit sample, every byte back to itself, and the buffer functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdk/cloud_recog/codec/audio_static_codecer.h"
#include "sdk/cloud_recog/codec/g711.h"

namespace {

using kwo::AlawToLinear;
using kwo::LinearToAlaw;
using kwo::LinearToUlaw;
using kwo::UlawToLinear;

// Fixed codes at the idle level, at full scale in both signs and at ±8, checked in both
// directions.
TEST(G711, ReferencePoints) {
    const struct {
        int16_t sample;
        uint8_t alaw;
        uint8_t ulaw;
    } rows[] = {
        {0, 0xD5, 0xFF},        // the idle codes
        {32767, 0xAA, 0x80},    // full scale, both signs
        {-32768, 0x2A, 0x00},
        {8, 0xD5, 0xFE},
        {-8, 0x55, 0x7E},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(LinearToAlaw(r.sample), r.alaw) << r.sample;
        EXPECT_EQ(LinearToUlaw(r.sample), r.ulaw) << r.sample;
    }
    const struct {
        uint8_t code;
        int16_t alaw;
        int16_t ulaw;
    } decoded[] = {
        {0xD5, 8, 716},      {0x55, -8, -716},  {0xAA, 32256, 5372}, {0x2A, -32256, -5372},
        {0xFF, 848, 0},      {0x7F, -848, 0},   {0x80, 5504, 32124}, {0x00, -5504, -32124},
    };
    for (const auto& d : decoded) {
        EXPECT_EQ(AlawToLinear(d.code), d.alaw) << int(d.code);
        EXPECT_EQ(UlawToLinear(d.code), d.ulaw) << int(d.code);
    }
}

TEST(G711, EverySampleComesBackWithinItsStep) {
    int previous_alaw = -32768, previous_ulaw = -32768;
    // Runs over all 65536 samples, checking the round-trip error and that decoded levels never
    // decrease as the input rises.
    for (int s = -32768; s <= 32767; ++s) {
        int alaw = AlawToLinear(LinearToAlaw(static_cast<int16_t>(s)));
        int ulaw = UlawToLinear(LinearToUlaw(static_cast<int16_t>(s)));
        // Half a quantisation step: 8 near zero, growing with the segment (1/32 of the
        // magnitude for A-law, 1/16 for µ-law); the ends clip to the largest level.
        ASSERT_LE(std::abs(alaw - s), 8 + std::abs(s) / 32) << s;
        ASSERT_LE(std::abs(ulaw - s), 8 + std::abs(s) / 16) << s;
        ASSERT_GE(alaw, previous_alaw) << s;
        ASSERT_GE(ulaw, previous_ulaw) << s;
        previous_alaw = alaw;
        previous_ulaw = ulaw;
    }
}

TEST(G711, EveryByteDecodesAndEncodesToItself) {
    // Every byte must decode to a level that encodes back to the same byte, so each code stands
    // for a distinct level.
    for (int code = 0; code < 256; ++code) {
        auto byte = static_cast<uint8_t>(code);
        EXPECT_EQ(LinearToAlaw(AlawToLinear(byte)), byte) << code;
        // µ-law has two zeros; the negative one (0x7F) comes back as the positive one.
        EXPECT_EQ(LinearToUlaw(UlawToLinear(byte)), code == 0x7F ? 0xFF : byte) << code;
    }
}

TEST(G711, BuffersThroughTheBuiltInCodecs) {
    for (const char* name : {"alaw", "ulaw"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<kwo::AudioStaticCodecer> codec = kwo::AudioStaticCodecer::Create(name);
        ASSERT_NE(codec, nullptr);
        const bool alaw = std::strcmp(name, "alaw") == 0;
        std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 123};
        char* coded = nullptr;
        unsigned int coded_len = 0;
        // An odd last byte is not a sample.
        ASSERT_EQ(codec->Encode(reinterpret_cast<const char*>(samples.data()), 13, 16000, 3, 7,
                                &coded, &coded_len),
                  0);
        ASSERT_EQ(coded_len, 6u);
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(static_cast<uint8_t>(coded[i]),
                      alaw ? LinearToAlaw(samples[i]) : LinearToUlaw(samples[i]));
        }
        char* pcm = nullptr;
        unsigned int pcm_len = 0;
        ASSERT_EQ(codec->Decode(coded, coded_len, 16000, &pcm, &pcm_len), 0);
        // Decoding doubles the length: 6 bytes give 12 bytes of PCM.
        ASSERT_EQ(pcm_len, 12u);
        for (size_t i = 0; i < samples.size(); ++i) {
            int16_t back;
            std::memcpy(&back, pcm + 2 * i, 2);
            EXPECT_EQ(back, alaw ? AlawToLinear(static_cast<uint8_t>(coded[i]))
                                 : UlawToLinear(static_cast<uint8_t>(coded[i])));
        }
        codec->FreePcm(pcm);
        codec->FreeBitstream(coded);

        // The out-values are preset to a non-null pointer and 9, so the failing calls below must
        // reset them to null and 0.
        char* out = reinterpret_cast<char*>(&pcm_len);
        unsigned int out_len = 9;
        EXPECT_EQ(codec->Encode(nullptr, 4, 16000, 3, 7, &out, &out_len), 2);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(out_len, 0u);
        // A single byte holds no whole sample, so it fails like empty input.
        EXPECT_EQ(codec->Encode("a", 1, 16000, 3, 7, &out, &out_len), 2) << "no whole sample";
        EXPECT_EQ(codec->Decode("", 0, 16000, &out, &out_len), 2);
        EXPECT_EQ(codec->Decode(nullptr, 3, 16000, &out, &out_len), 2);
        VuCodecStream* stream = nullptr;
        // Built-in codecs do not stream, so a stream start gives code 4.
        EXPECT_EQ(codec->EncodeStreamStart(16000, 3, 7, &stream), 4) << "no streams";
        // Freeing null is expected to be harmless for both buffer kinds.
        codec->FreePcm(nullptr);
        codec->FreeBitstream(nullptr);
    }
    // Only the G.711 names are built in; others come from libraries.
    EXPECT_EQ(kwo::AudioStaticCodecer::Create("speex"), nullptr);
}

}  // namespace
