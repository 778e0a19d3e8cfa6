// The request's parts one by one: task configuration, capability keys, G.711, audio formats.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "outside/cloud_service/audio_decoding.h"
#include "outside/cloud_service/capability.h"
#include "outside/cloud_service/g711.h"
#include "outside/cloud_service/task_config.h"
#include "outside/cloud_service/tests/g711_encoder.h"

namespace cloud {
namespace {

TEST(TaskConfig, ParsesTheEnginesRebuiltMap) {
    TaskConfig config;
    std::string error;
    ASSERT_TRUE(ParseTaskConfig(" audioformat=alaw16k8bit,,CapKey = asr.cloud.freetalk ,identify=1712345,"
                                "index=-1,property=a=b,index=2,",
                                &config, &error))
        << error;
    EXPECT_EQ(config, (TaskConfig{{"audioformat", "alaw16k8bit"},
                                  {"capkey", "asr.cloud.freetalk"},
                                  {"identify", "1712345"},
                                  {"index", "2"},
                                  {"property", "a=b"}}));
    EXPECT_EQ(ValueOr(config, "realtime", "no"), "no");
    for (const char* bad : {"capkey", "=x", "capkey=", "a=b, =c", "a=b,c= "}) {
        error.clear();
        EXPECT_FALSE(ParseTaskConfig(bad, &config, &error)) << bad;
        EXPECT_NE(error, "") << bad;
    }
}

TEST(Capability, KeysByModeLanguageAndDomain) {
    using Kind = Capability::Kind;
    const struct {
        const char* key;
        Kind kind;
        const char* language;
        const char* domain;
    } cases[] = {
        {"asr.cloud.freetalk", Kind::kFreeTalk, "english", ""},
        {"asr.cloud.freetalk.music", Kind::kFreeTalk, "english", "music"},
        {"asr.cloud.freetalk.poi", Kind::kFreeTalk, "english", "poi"},
        {"asr.cloud.freetalk.english", Kind::kFreeTalk, "english", ""},
        {"ASR.Cloud.FreeTalk.en_US", Kind::kFreeTalk, "english", ""},
        {"asr.cloud.freetalk.en_gb.music", Kind::kFreeTalk, "english", "music"},
        {"asr.cloud.freetalk.uyghur", Kind::kFreeTalk, "uyghur", ""},
        {"asr.cloud.freetalk.kazak", Kind::kFreeTalk, "kazak", ""},
        {"asr.cloud.grammar", Kind::kNotYet, "", ""},
        {"asr.cloud.dialog", Kind::kNotYet, "", ""},
        {"asr.cloud.freetalk.music.english", Kind::kInvalid, "", ""},
        {"asr.cloud.freetalk.music.poi", Kind::kInvalid, "", ""},
        {"asr.cloud.freetalk..music", Kind::kInvalid, "", ""},
        {"asr.local.freetalk", Kind::kInvalid, "", ""},
        {"asr.cloud.whisper", Kind::kInvalid, "", ""},
        {"asr.cloud", Kind::kInvalid, "", ""},
        {"", Kind::kInvalid, "", ""},
    };
    for (const auto& c : cases) {
        Capability capability = ParseCapability(c.key);
        EXPECT_EQ(capability.kind, c.kind) << c.key;
        if (c.kind != Kind::kFreeTalk) continue;
        EXPECT_EQ(capability.language, c.language) << c.key;
        EXPECT_EQ(capability.domain, c.domain) << c.key;
    }
}

using cloudtest::NearestCode;

TEST(G711, ExpandsTheStandardsCodes) {
    EXPECT_EQ(ALawToLinear(0xd5), 8);
    EXPECT_EQ(ALawToLinear(0x55), -8);
    EXPECT_EQ(ALawToLinear(0xaa), 32256);
    EXPECT_EQ(ALawToLinear(0x2a), -32256);
    EXPECT_EQ(MuLawToLinear(0xff), 0);
    EXPECT_EQ(MuLawToLinear(0x7f), 0);
    EXPECT_EQ(MuLawToLinear(0x80), 32124);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);
    // Both laws are monotonic within a sign: more magnitude, a larger expansion.
    for (int code = 0; code < 255; ++code) {
        if ((code & 0x7f) == 0x7f) continue;
        EXPECT_GT(std::abs(MuLawToLinear(code)), std::abs(MuLawToLinear(code + 1))) << code;
    }
    // Within 1/16 of the value (plus the smallest step) after a round trip.
    for (int sample = -32000; sample <= 32000; sample += 97) {
        const auto s = static_cast<int16_t>(sample);
        EXPECT_LE(std::abs(ALawToLinear(NearestCode(s, ALawToLinear)) - sample), std::abs(sample) / 16 + 16) << sample;
        EXPECT_LE(std::abs(MuLawToLinear(NearestCode(s, MuLawToLinear)) - sample), std::abs(sample) / 16 + 8) << sample;
    }
}

std::string LittleEndian(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (int16_t s : samples) {
        bytes += static_cast<char>(s & 0xff);
        bytes += static_cast<char>((s >> 8) & 0xff);
    }
    return bytes;
}

TEST(AudioDecoding, EveryFormatBecomes16kHzSamples) {
    std::vector<int16_t> tone8k(800);
    for (size_t i = 0; i < tone8k.size(); ++i)
        tone8k[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0));
    const std::string alaw = cloudtest::EncodeALaw(tone8k), ulaw = cloudtest::EncodeMuLaw(tone8k);
    const struct {
        const char* format;
        std::string bytes;
        size_t samples;
    } cases[] = {
        {"pcm16k16bit", LittleEndian(tone8k), 800},
        {"pcm8k16bit", LittleEndian(tone8k), 1600},
        {"alaw16k8bit", alaw, 800},
        {"alaw8k8bit", alaw, 1600},
        {"ulaw16k8bit", ulaw, 800},
        {"ulaw8k8bit", ulaw, 1600},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> samples;
        std::string error;
        ASSERT_EQ(DecodeAudio(c.format, c.bytes, &samples, &error), AudioVerdict::kDecoded) << c.format << error;
        EXPECT_NEAR(static_cast<double>(samples.size()), c.samples, 2) << c.format;
        int16_t peak = 0;
        for (int16_t s : samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
        EXPECT_NEAR(peak, 8000, 600) << c.format;
    }
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_EQ(DecodeAudio("pcm16k16bit", std::string("\x01\x02\x03", 3), &samples, &error),
              AudioVerdict::kInvalidAudio);
    EXPECT_NE(error.find("half a sample"), std::string::npos) << error;
    EXPECT_EQ(DecodeAudio("alaw8k8bit", "", &samples, &error), AudioVerdict::kInvalidAudio);
    for (const char* format : {"speex", "opus", "pcm44k16bit", ""})
        EXPECT_EQ(DecodeAudio(format, "abcd", &samples, &error), AudioVerdict::kUnknownFormat) << format;
}

}  // namespace
}  // namespace cloud
