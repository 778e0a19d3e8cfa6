// The request's parts one by one: task configuration, capability keys, audio formats.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "outside/cloud_service/audio_decoding.h"
#include "outside/cloud_service/capability.h"
#include "outside/cloud_service/task_config.h"

namespace cloud {
namespace {

TEST(TaskConfig, ParsesTheEnginesRebuiltMap) {
    TaskConfig config;
    std::string error;
    // This text has a leading blank and an empty piece. It also has "CapKey" with blanks around
    // "=", "index" given twice, a value holding "=", and a trailing comma.
    ASSERT_TRUE(ParseTaskConfig(" audioformat=alaw16k8bit,,CapKey = asr.cloud.freetalk ,identify=1712345,"
                                "index=-1,property=a=b,index=2,",
                                &config, &error))
        << error;
    // The keys are lowered and trimmed. The later "index=2" replaces "-1", and "property" keeps
    // "a=b".
    EXPECT_EQ(config, (TaskConfig{{"audioformat", "alaw16k8bit"},
                                  {"capkey", "asr.cloud.freetalk"},
                                  {"identify", "1712345"},
                                  {"index", "2"},
                                  {"property", "a=b"}}));
    EXPECT_EQ(ValueOr(config, "realtime", "no"), "no");
    // Refused inputs: a piece without "=", an empty key, and an empty value. " =c" and "c= " are
    // refused too, because trimming leaves an empty key or value.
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
        {"asr.cloud.grammar", Kind::kGrammar, "english", ""},
        {"asr.cloud.grammar.en_us", Kind::kGrammar, "english", ""},
        {"asr.cloud.grammar.uyghur", Kind::kGrammar, "uyghur", ""},
        {"asr.cloud.dialog", Kind::kDialog, "english", ""},
        {"asr.cloud.dialog.english.poi", Kind::kDialog, "english", "poi"},
        {"asr.cloud.dialog.taiwan", Kind::kDialog, "taiwan", ""},
        {"asr.cloud.grammar.music.english", Kind::kInvalid, "", ""},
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
        if (c.kind == Kind::kInvalid) continue;
        EXPECT_EQ(capability.language, c.language) << c.key;
        EXPECT_EQ(capability.domain, c.domain) << c.key;
    }
}

// The audio as the engine sends it: through the same codec registry.
std::string Encoded(kwo::CodecInstance* codecs, const std::string& name, const std::string& pcm, int rate) {
    // The codec's bitstream is copied into a std::string before FreeBitstream releases it. A null
    // `bits` becomes an empty string, so the copy never reads through null.
    kwo::AudioCodecerInterface* codec = codecs->GetCodec(name);
    char* bits = nullptr;
    unsigned int length = 0;
    EXPECT_EQ(codec->Encode(pcm.data(), static_cast<unsigned int>(pcm.size()), rate, 3, 7, &bits, &length), 0) << name;
    std::string encoded(bits ? bits : "", length);
    codec->FreeBitstream(bits);
    return encoded;
}

// Each sample is written low byte first. Masking after the shift keeps only eight bits even for
// negative samples, whose right shift is arithmetic.
std::string LittleEndian(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (int16_t s : samples) {
        bytes += static_cast<char>(s & 0xff);
        bytes += static_cast<char>((s >> 8) & 0xff);
    }
    return bytes;
}

TEST(AudioDecoding, EveryFormatBecomes16kHzSamples) {
    // 800 samples at 8 kHz is 100 ms of a 440 Hz tone with a peak of 8000. tone16k is the same 100
    // ms at 16 kHz, 1600 samples.
    std::vector<int16_t> tone8k(800);
    for (size_t i = 0; i < tone8k.size(); ++i)
        tone8k[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0));
    std::vector<int16_t> tone16k(1600);
    for (size_t i = 0; i < tone16k.size(); ++i)
        tone16k[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 16000.0));
    kwo::CodecInstance codecs;
    const std::string alaw = Encoded(&codecs, "alaw", LittleEndian(tone8k), 8000);
    const std::string ulaw = Encoded(&codecs, "ulaw", LittleEndian(tone8k), 8000);
    const struct {
        const char* format;
        std::string bytes;
        size_t samples;
        int peak_tolerance = 600;  // G.711 keeps the waveform; the lossy codecs only its sound
    } cases[] = {
        {"pcm16k16bit", LittleEndian(tone8k), 800},
        {"pcm8k16bit", LittleEndian(tone8k), 1600},
        {"alaw16k8bit", alaw, 800},
        {"alaw8k8bit", alaw, 1600},
        {"ulaw16k8bit", ulaw, 800},
        {"ulaw8k8bit", ulaw, 1600},
        // Whole 20 ms frames come back: 100 ms stays 100 ms.
        {"speex", Encoded(&codecs, "speex", LittleEndian(tone16k), 16000), 1600, 3000},
        {"opus", Encoded(&codecs, "opus", LittleEndian(tone16k), 16000), 1600, 3000},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> samples;
        std::string error;
        ASSERT_EQ(DecodeAudio(c.format, c.bytes, &codecs, &samples, &error), AudioVerdict::kDecoded) << c.format << error;
        // Within 2 samples of the expected count, so a resampler may add or drop a sample at the
        // edges.
        EXPECT_NEAR(static_cast<double>(samples.size()), c.samples, 2) << c.format;
        int16_t peak = 0;
        for (int16_t s : samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
        // The peak must stay near 8000: within 600 for PCM and G.711, and within 3000 for speex
        // and opus.
        EXPECT_NEAR(peak, 8000, c.peak_tolerance) << c.format;
    }
    std::vector<int16_t> samples;
    std::string error;
    // Three bytes are one and a half 16-bit samples, which is refused as audio rather than
    // truncated.
    EXPECT_EQ(DecodeAudio("pcm16k16bit", std::string("\x01\x02\x03", 3), &codecs, &samples, &error),
              AudioVerdict::kInvalidAudio);
    EXPECT_NE(error.find("half a sample"), std::string::npos) << error;
    // Empty audio is refused as invalid audio, not decoded to zero samples.
    EXPECT_EQ(DecodeAudio("alaw8k8bit", "", &codecs, &samples, &error), AudioVerdict::kInvalidAudio);
    // A frame that claims more bytes than follow.
    for (const char* format : {"speex", "opus"}) {
        EXPECT_EQ(DecodeAudio(format, std::string("\x7f\xff" "abc", 5), &codecs, &samples, &error),
                  AudioVerdict::kInvalidAudio)
            << format;
        EXPECT_NE(error.find("not a " + std::string(format) + " stream"), std::string::npos) << error;
    }
    // Format names are exact and case-sensitive. An unsupported codec or rate, or an empty name,
    // is an unknown format, not invalid audio.
    for (const char* format : {"mp3", "pcm44k16bit", "SPEEX", ""})
        EXPECT_EQ(DecodeAudio(format, "abcd", &codecs, &samples, &error), AudioVerdict::kUnknownFormat) << format;
}

}  // namespace
}  // namespace cloud
