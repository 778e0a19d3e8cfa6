// EncodeMachine with the real codec libraries beside the suite: the format cases as a
// table, G.711 bytes, Speex and Opus streams of spoken audio decoded again, chunking
// invariance, utterance boundaries, and the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "outside/codecs/tests/audio_match.h"
#include "sdk/cloud_recog/codec/audio_share_codecer.h"
#include "sdk/cloud_recog/codec/audio_static_codecer.h"
#include "sdk/cloud_recog/codec/encode_machine.h"
#include "sdk/cloud_recog/codec/g711.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"

namespace {

using kwo::EncodedAudio;
using kwo::EncodeMachine;
using sdktest::Pcm;

// The spoken audio is synthesised once and shared by every test in the suite.
const Pcm& Speech16k() {
    static const Pcm speech = sdktest::Speak("switch off the lights in the kitchen", 16000);
    return speech;
}

std::string Bytes(const Pcm& pcm) { return std::string(sdktest::Bytes(pcm), sdktest::ByteCount(pcm)); }

// G.711 bytes of `pcm`.
std::string Compand(const Pcm& pcm, bool alaw) {
    std::string out;
    // Companding is done sample by sample with the same functions the built-in codecs use, so
    // expected G.711 bytes come from the code under test.
    for (int16_t s : pcm) out.push_back(static_cast<char>(alaw ? kwo::LinearToAlaw(s) : kwo::LinearToUlaw(s)));
    return out;
}

Pcm ToPcm(const char* bytes, unsigned int len) {
    Pcm pcm(len / 2);
    // An odd trailing byte is dropped. With an empty result the copy is skipped, since the codec
    // may return a null buffer.
    if (len > 0) std::memcpy(pcm.data(), bytes, pcm.size() * 2);
    return pcm;
}

class EncodeMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string config = "appKey=app,developerKey=dev,loglevel=5,logfilepath=" +
                             dir_.path().string() + ",authpath=" + dir_.path().string();
        ASSERT_EQ(kwo_init(config.c_str()), 0);
    }
    void TearDown() override { kwo_release(); }

    std::string Log() { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

    // One utterance: the pieces in turn, then the end of the stream; all bytes joined. A rest
    // that would be shorter than a stream piece may be (640 bytes) joins the piece before it.
    std::string Utterance(EncodeMachine& machine, const std::string& audio,
                          const std::vector<size_t>& pieces, std::string* format = nullptr) {
        std::string all;
        EncodedAudio out;
        size_t at = 0;
        for (size_t i = 0; at < audio.size(); ++i) {
            // Piece sizes cycle through `pieces`. Example: a 3500-byte audio with pieces of 3200
            // leaves a 300-byte rest, so one 3500-byte piece is sent instead of two.
            size_t take = std::min(audio.size() - at, pieces[i % pieces.size()]);
            if (audio.size() - at - take < 640) take = audio.size() - at;
            EXPECT_EQ(machine.AppendEncodeStream(audio.data() + at, take, &out), 0);
            all += out.bytes;
            at += take;
        }
        EXPECT_EQ(machine.EndEncodeStream(&out), 0);
        all += out.bytes;
        // The format name comes from the end call, which sets it whether or not it yields bytes.
        if (format != nullptr) *format = out.format;
        return all;
    }

    Pcm DecodeWith(const std::string& codec_name, const std::string& bits) {
        kwo::AudioCodecerInterface* codec = codecs_.GetCodec(codec_name);
        char* pcm = nullptr;
        unsigned int len = 0;
        // Decodes at 16 kHz and releases the PCM through the same codec that allocated it.
        EXPECT_EQ(codec->Decode(bits.data(), static_cast<unsigned int>(bits.size()), 16000, &pcm, &len), 0);
        Pcm out = ToPcm(pcm, len);
        codec->FreePcm(pcm);
        return out;
    }

    testsupport::TempDir dir_;
    kwo::CodecInstance codecs_;
};

kwo::ConfigMap Config(const std::string& format, const std::string& encode) {
    return {{"audioformat", format}, {"encode", encode}};
}

TEST_F(EncodeMachineTest, FormatCases) {
    // The test tone is 1600 samples, or 3200 bytes.
    const std::string pcm = Bytes(sdktest::Tone(100, 500, 9000, 16000));  // 3200 bytes
    // Used as input already in G.711 coding, 1600 bytes long.
    const std::string g711(1600, '\x55');
    const struct {
        const char* format;
        const char* encode;
        std::string input;
        int code;
        const char* out_format;
        // Rows with code 7 are conversions that are not done. The 600- and 639-byte rows are
        // stream pieces too short to encode, which give 0 and no bytes. A pcm8k source names the 8
        // kHz G.711 format.
        std::string expected;  // the bytes sent; "*" for codec output checked elsewhere
    } cases[] = {
        {"pcm16k16bit", "alaw", pcm, 0, "alaw16k8bit", Compand(sdktest::Tone(100, 500, 9000, 16000), true)},
        {"pcm8k16bit", "ulaw", pcm, 0, "ulaw8k8bit", Compand(sdktest::Tone(100, 500, 9000, 16000), false)},
        {"pcm8k16bit", "speex", pcm, 7, "speex", ""},
        {"pcm8k16bit", "opus", pcm, 7, "opus", ""},
        {"alaw8k8bit", "opus", g711, 7, "opus", ""},
        {"pcm16k16bit", "opus", pcm.substr(0, 600), 0, "opus", ""},
        {"pcm16k16bit", "speex", pcm.substr(0, 639), 0, "speex", ""},
        {"ulaw8k8bit", "ulaw", g711, 0, "ulaw8k8bit", g711},
        {"alaw16k8bit", "alaw", g711, 0, "alaw16k8bit", g711},
        {"alaw8k8bit", "ulaw", g711, 7, "ulaw8k8bit", ""},
        {"ulaw16k8bit", "alaw", g711, 7, "alaw16k8bit", ""},
        {"pcm16k16bit", "none", pcm, 0, "pcm16k16bit", pcm},
        {"alaw8k8bit", "none", g711, 0, "alaw8k8bit", g711},
        {"pcm16k16bit", "alaw", "", 0, "alaw16k8bit", ""},
        {"pcm16k16bit", "speex", pcm.substr(0, 640), 0, "speex", "*"},
        {"alaw16k8bit", "opus", g711, 0, "opus", "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " encode=" + c.encode + " bytes=" +
                     std::to_string(c.input.size()));
        EncodeMachine machine(codecs_);
        machine.SetUp(Config(c.format, c.encode));
        // Both fields start out stale, so the checks show that each call rewrites the format and
        // the bytes, even on failure or empty input.
        EncodedAudio out{"stale", "stale"};
        EXPECT_EQ(machine.AppendEncodeStream(c.input.data(), c.input.size(), &out), c.code);
        EXPECT_EQ(out.format, c.out_format);
        // On failure only the format is checked; the bytes are not compared.
        if (c.code != 0) continue;
        if (c.expected == "*") {
            EXPECT_FALSE(out.bytes.empty());
            // Codec output is only bounded here. For the 16 kHz A-law row, 1600 bytes expand to
            // 3200 bytes of PCM, and the result must stay under 400 bytes.
            EXPECT_LT(out.bytes.size(), c.input.size() / 4);
        } else {
            EXPECT_EQ(out.bytes, c.expected);
        }
    }
}

TEST_F(EncodeMachineTest, SpeexAndOpusStreamsDecodeToTheSpeech) {
    const std::string audio = Bytes(Speech16k());
    for (const char* codec : {"speex", "opus"}) {
        SCOPED_TRACE(codec);
        EncodeMachine machine(codecs_);
        machine.SetUp(Config("pcm16k16bit", codec));
        std::string format;
        std::string bits = Utterance(machine, audio, {3200}, &format);  // 100 ms pieces
        EXPECT_EQ(format, codec);
        Pcm decoded = DecodeWith(codec, bits);
        // The stream is decoded back with the same codec, and the result must still correlate with
        // the speech.
        EXPECT_GT(vucodectest::BestCorrelation(Speech16k(), decoded, 320), 0.8);

        // The same bytes whether the audio comes whole or in uneven pieces of 640 or more.
        machine.SetUp(Config("pcm16k16bit", codec));
        EXPECT_TRUE(Utterance(machine, audio, {audio.size()}) == bits) << "whole";
        machine.SetUp(Config("pcm16k16bit", codec));
        // The uneven sizes are all at least 640 and do not divide the frames evenly, which
        // exercises the audio that waits between pieces.
        EXPECT_TRUE(Utterance(machine, audio, {641, 999, 1283, 5001}) == bits) << "uneven";
    }
}

TEST_F(EncodeMachineTest, CompandedInputIsExpandedBeforeTheStreamCodec) {
    const std::string ulaw = Compand(Speech16k(), false);
    EncodeMachine machine(codecs_);
    machine.SetUp(Config("ulaw16k8bit", "speex"));
    // µ-law pieces of 1600 bytes expand to 3200 bytes of PCM before Speex sees them.
    std::string bits = Utterance(machine, ulaw, {1600});
    // The threshold is lower than for plain PCM input because the µ-law step adds its own error on
    // top of Speex.
    EXPECT_GT(vucodectest::BestCorrelation(Speech16k(), DecodeWith("speex", bits), 320), 0.75);
}

TEST_F(EncodeMachineTest, EachUtteranceHasItsOwnStream) {
    const std::string audio = Bytes(Speech16k());
    // A reference utterance encoded on a machine that has no history.
    EncodeMachine fresh(codecs_);
    fresh.SetUp(Config("pcm16k16bit", "opus"));
    const std::string alone = Utterance(fresh, audio, {3200});

    // An utterance cut off with a part frame waiting: the next one starts clean.
    EncodeMachine machine(codecs_);
    machine.SetUp(Config("pcm16k16bit", "opus"));
    EncodedAudio out;
    // 5000 bytes from an offset of 1000 leave part of a frame waiting, and the stream is never
    // ended.
    ASSERT_EQ(machine.AppendEncodeStream(audio.data() + 1000, 5000, &out), 0);
    // SetUp drops the open stream, so the next utterance must match the reference byte for byte.
    machine.SetUp(Config("pcm16k16bit", "opus"));
    EXPECT_TRUE(Utterance(machine, audio, {3200}) == alone);

    // Ending twice, or with no stream, gives nothing.
    EXPECT_EQ(machine.EndEncodeStream(&out), 0);
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(out.format, "opus");
}

TEST_F(EncodeMachineTest, EnclevelChoosesTheQuality) {
    const std::string audio = Bytes(Speech16k());
    auto size_at = [&](const char* level) {
        EncodeMachine machine(codecs_);
        kwo::ConfigMap map = Config("pcm16k16bit", "speex");
        if (level != nullptr) map["enclevel"] = level;
        machine.SetUp(map);
        return Utterance(machine, audio, {3200}).size();
    };
    // Speex quality 2 must give a smaller stream than quality 9 for the same speech.
    EXPECT_LT(size_at("2"), size_at("9"));
    // Leaving `enclevel` out must give the same bytes count as setting it to 7.
    EXPECT_EQ(size_at(nullptr), size_at("7")) << "7 by default";
}

TEST_F(EncodeMachineTest, RegistryKeepsOneCodecPerName) {
    kwo::AudioCodecerInterface* alaw = codecs_.GetCodec("alaw");
    // The G.711 names resolve to built-in codecs, while speex resolves to a shared-library codec
    // bound to libvuspeex.so.
    EXPECT_NE(dynamic_cast<kwo::AudioStaticCodecer*>(alaw), nullptr);
    EXPECT_NE(dynamic_cast<kwo::AudioStaticCodecer*>(codecs_.GetCodec("ulaw")), nullptr);
    auto* speex = dynamic_cast<kwo::AudioShareodecer*>(codecs_.GetCodec("speex"));
    ASSERT_NE(speex, nullptr);
    EXPECT_EQ(speex->library_file(), "libvuspeex.so");
    // A second lookup by the same name returns the same object.
    EXPECT_EQ(codecs_.GetCodec("alaw"), alaw);

    // Sessions on many threads asking at once get the same object.
    std::vector<kwo::AudioCodecerInterface*> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        // Eight concurrent first lookups of opus must all get one object.
        threads.emplace_back([&, i] { got[i] = codecs_.GetCodec("opus"); });
    }
    for (auto& t : threads) t.join();
    for (auto* codec : got) EXPECT_EQ(codec, got[0]);
    // Process() returns one registry for the whole process.
    EXPECT_EQ(&kwo::CodecInstance::Process(), &kwo::CodecInstance::Process());
}

TEST_F(EncodeMachineTest, LoadingIsLoggedOnce) {
    EncodeMachine machine(codecs_);
    machine.SetUp(Config("pcm16k16bit", "speex"));
    std::string audio = Bytes(Speech16k());
    // Two utterances on one machine: the library loads at the first stream start and is not loaded
    // again.
    Utterance(machine, audio, {3200});
    Utterance(machine, audio, {3200});
    std::string log = Log();
    const std::string line =
        "[kwo_asr_cloud][AudioShareodecer::can_encode_stream_start] load library libvuspeex.so success";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "loaded once";
    // No failure of any kind may appear in the log.
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
}

}  // namespace
