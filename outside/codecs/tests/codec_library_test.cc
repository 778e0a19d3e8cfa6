// libvuspeex.so and libvuopus.so through their exported functions: what they export, speech
// round trips at both rates, the framing, chunking invariance of streams, and every code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "outside/codecs/include/vu_codec.h"
#include "outside/codecs/tests/audio_match.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/child_process.h"

namespace {

using sdktest::Pcm;

// One shared library's name, its file path and its seven exported entry points, so that every test
// runs unchanged against either library.
struct Library {
    const char* name;
    const char* file;
    VuCodecEncodeFunc encode;
    VuCodecDecodeFunc decode;
    VuCodecEncodeStartFunc start;
    VuCodecEncodeStreamFunc stream;
    VuCodecEncodeEndFunc end;
    VuCodecFreePcmFunc free_pcm;
    VuCodecFreeBitstreamFunc free_bitstream;
};

// `name` is both the symbol prefix checked in ExportsExactlyTheSevenFunctions and the suffix of
// the test names.
const Library kSpeex{"speex",           VUSPEEX_FILE,           kwo_speex_encode,
                     kwo_speex_decode,  kwo_speex_encode_start, kwo_speex_encode_stream,
                     kwo_speex_encode_end, kwo_speex_free_pcm,  kwo_speex_free_bitstream};
const Library kOpus{"opus",           VUOPUS_FILE,           kwo_opus_encode,
                    kwo_opus_decode,  kwo_opus_encode_start, kwo_opus_encode_stream,
                    kwo_opus_encode_end, kwo_opus_free_pcm,  kwo_opus_free_bitstream};

// Speech of about two seconds at each rate, made once.
const Pcm& Speech(int rate) {
    // Function-local statics, so each rate's speech is synthesised only on first use.
    static const Pcm at8k = sdktest::Speak("open the window and read the news", 8000);
    static const Pcm at16k = sdktest::Speak("open the window and read the news", 16000);
    return rate == 8000 ? at8k : at16k;
}

std::string Encode(const Library& lib, const Pcm& pcm, int rate, int quality = 7) {
    char* bits = nullptr;
    unsigned int len = 0;
    // Mode 3 throughout; quality defaults to 7.
    int rc = lib.encode(sdktest::Bytes(pcm), sdktest::ByteCount(pcm), rate, 3, quality, &bits,
                        &len);
    EXPECT_EQ(rc, VU_CODEC_OK);
    // A null `bits` is allowed only with `len` 0; the buffer goes back through the library's own
    // free function.
    std::string out(bits != nullptr ? bits : "", len);
    lib.free_bitstream(bits);
    return out;
}

Pcm Decode(const Library& lib, const std::string& bits, int rate, int* code = nullptr) {
    char* pcm = nullptr;
    unsigned int len = 0;
    int rc = lib.decode(bits.data(), static_cast<unsigned int>(bits.size()), rate, &pcm, &len);
    if (code != nullptr) *code = rc;
    // `len` counts bytes, so the output holds len / 2 samples and the bytes are copied straight
    // into them.
    Pcm out(len / 2);
    if (len > 0) std::copy(pcm, pcm + len, reinterpret_cast<char*>(out.data()));
    lib.free_pcm(pcm);
    return out;
}

// The stream fed in pieces of the given byte counts, repeated until the audio is used up.
std::string EncodeInPieces(const Library& lib, const Pcm& pcm, int rate,
                           const std::vector<unsigned>& pieces) {
    VuCodecStream* stream = nullptr;
    // Uses the same mode 3 and quality 7 as Encode's defaults, so the result can be compared with
    // a one-shot encoding.
    EXPECT_EQ(lib.start(rate, 3, 7, &stream), VU_CODEC_OK);
    std::string out;
    const char* at = sdktest::Bytes(pcm);
    unsigned left = sdktest::ByteCount(pcm);
    for (size_t i = 0; left > 0; ++i) {
        // Cycles through `pieces`: with {1, 7, 333, 641, 2} it takes 1, 7, 333, 641, 2, 1, 7, ...
        // bytes, and the last piece is cut to what is left.
        unsigned take = std::min(left, pieces[i % pieces.size()]);
        char* bits = nullptr;
        unsigned int len = 0;
        EXPECT_EQ(lib.stream(stream, at, take, &bits, &len), VU_CODEC_OK);
        out.append(bits != nullptr ? bits : "", len);
        lib.free_bitstream(bits);
        at += take;
        left -= take;
    }
    char* tail = nullptr;
    unsigned int tail_len = 0;
    // The tail from end, the padded last partial frame, completes the stream.
    EXPECT_EQ(lib.end(stream, &tail, &tail_len), VU_CODEC_OK);
    out.append(tail != nullptr ? tail : "", tail_len);
    lib.free_bitstream(tail);
    return out;
}

// The packet lengths of a framed stream; an empty list when the framing is broken.
std::vector<size_t> PacketLengths(const std::string& bits) {
    std::vector<size_t> lengths;
    size_t at = 0;
    while (at + 2 <= bits.size()) {
        // Each packet is preceded by a two-byte big-endian length: bytes 0x01 0x02 mean 258 bytes
        // follow.
        size_t length = (static_cast<unsigned char>(bits[at]) << 8) |
                        static_cast<unsigned char>(bits[at + 1]);
        // A zero length or a packet running past the end means the framing is broken.
        if (length == 0 || at + 2 + length > bits.size()) return {};
        lengths.push_back(length);
        at += 2 + length;
    }
    // A single stray byte left at the end also counts as broken framing.
    return at == bits.size() ? lengths : std::vector<size_t>{};
}

struct RateCase {
    const Library* lib;
    int rate;
    // The lowest acceptable BestCorrelation between the speech and its decoding.
    double min_correlation;
};

class CodecAtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CodecAtRate, SpeechRoundTripFollowsTheInput) {
    const RateCase& c = GetParam();
    const Pcm& speech = Speech(c.rate);
    std::string bits = Encode(*c.lib, speech, c.rate);
    ASSERT_FALSE(bits.empty());
    // The PCM holds speech.size() * 2 bytes, so the bitstream must be under a quarter of that.
    EXPECT_LT(bits.size(), speech.size() * 2 / 4) << "compressed at least four times";
    int code = -1;
    Pcm decoded = Decode(*c.lib, bits, c.rate, &code);
    ASSERT_EQ(code, VU_CODEC_OK);
    // A frame is rate / 50 samples: 160 at 8000 Hz, 320 at 16000 Hz. The count rounds up, because
    // the last partial frame is padded and still makes one packet.
    size_t frame = static_cast<size_t>(c.rate / 50);
    size_t frames = (speech.size() + frame - 1) / frame;
    EXPECT_EQ(PacketLengths(bits).size(), frames);
    // Decoding gives whole frames only, so padding makes the output slightly longer than the
    // input.
    EXPECT_EQ(decoded.size(), frames * frame);
    // Up to 20 ms of codec delay.
    double match = vucodectest::BestCorrelation(speech, decoded, c.rate / 50);
    EXPECT_GT(match, c.min_correlation) << c.lib->name << " at " << c.rate;
    // The measure itself tells audio apart: other sound does not match.
    Pcm other = sdktest::Tone(static_cast<int>(speech.size() * 1000 / c.rate), 440, 8000, c.rate);
    EXPECT_LT(vucodectest::BestCorrelation(other, decoded, c.rate / 50), 0.3);
}

TEST_P(CodecAtRate, StreamPiecesGiveTheWholeEncoding) {
    const RateCase& c = GetParam();
    const Pcm& speech = Speech(c.rate);
    std::string whole = Encode(*c.lib, speech, c.rate);
    // rate / 10 samples of two bytes each is 100 ms: 1600 bytes at 8000 Hz, 3200 at 16000 Hz.
    unsigned tenth = static_cast<unsigned>(c.rate / 10 * 2);
    EXPECT_EQ(EncodeInPieces(*c.lib, speech, c.rate, {tenth}), whole) << "100 ms pieces";
    // Odd byte counts split samples between calls, so the stream must carry half samples over. The
    // bytes must still match the one-shot encoding exactly.
    EXPECT_EQ(EncodeInPieces(*c.lib, speech, c.rate, {1, 7, 333, 641, 2}), whole)
        << "odd byte counts";
    EXPECT_EQ(EncodeInPieces(*c.lib, speech, c.rate, {sdktest::ByteCount(speech)}), whole)
        << "one piece";
}

TEST_P(CodecAtRate, HigherQualityTakesMoreBytes) {
    const RateCase& c = GetParam();
    const Pcm& speech = Speech(c.rate);
    // Quality 0 must give a strictly smaller bitstream than quality 10 for the same speech.
    EXPECT_LT(Encode(*c.lib, speech, c.rate, 0).size(), Encode(*c.lib, speech, c.rate, 10).size());
}

INSTANTIATE_TEST_SUITE_P(Libraries, CodecAtRate,
                         ::testing::Values(RateCase{&kSpeex, 8000, 0.65},
                                           RateCase{&kSpeex, 16000, 0.8},
                                           RateCase{&kOpus, 8000, 0.8},
                                           RateCase{&kOpus, 16000, 0.8}),
                         [](const auto& info) {
                             // Test names come out as, for example, "speex8000".
                             return std::string(info.param.lib->name) +
                                    std::to_string(info.param.rate);
                         });

class CodecLibrary : public ::testing::TestWithParam<const Library*> {};

TEST_P(CodecLibrary, ExportsExactlyTheSevenFunctions) {
    const Library& lib = *GetParam();
    int status = -1;
    // `nm -D --defined-only` lists only the dynamic symbols that the library itself defines.
    std::string table =
        testsupport::RunAndCapture({"nm", "-D", "--defined-only", lib.file}, &status);
    ASSERT_EQ(status, 0);
    std::set<std::string> names;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // The symbol is the last blank-separated field of the line; with no blank, rfind gives
        // npos and npos + 1 is 0, so the whole line is taken.
        std::string name = line.substr(line.rfind(' ') + 1);
        // Drops any version suffix after '@'.
        names.insert(name.substr(0, name.find('@')));
    }
    std::set<std::string> expected;
    for (const char* suffix : {"encode", "decode", "encode_start", "encode_stream", "encode_end",
                               "free_pcm", "free_bitstream"}) {
        // For example kwo_opus_encode_start; any extra or missing export makes the sets differ.
        expected.insert(std::string("kwo_") + lib.name + "_" + suffix);
    }
    EXPECT_EQ(names, expected) << table;
}

TEST_P(CodecLibrary, EveryCode) {
    const Library& lib = *GetParam();
    const Pcm tone = sdktest::Tone(100, 440, 8000);
    const char* pcm = sdktest::Bytes(tone);
    unsigned int n = sdktest::ByteCount(tone);
    VuCodecStream* stream = nullptr;
    using Call = std::function<int(char** bits, unsigned int* len)>;
    const struct {
        const char* what;
        Call call;
        int expected;
    } cases[] = {
        {"encode null pcm", [&](char** b, unsigned* l) { return lib.encode(nullptr, n, 16000, 3, 7, b, l); }, VU_CODEC_BAD_INPUT},
        {"encode empty", [&](char** b, unsigned* l) { return lib.encode(pcm, 0, 16000, 3, 7, b, l); }, VU_CODEC_BAD_INPUT},
        {"encode odd length", [&](char** b, unsigned* l) { return lib.encode(pcm, n - 1, 16000, 3, 7, b, l); }, VU_CODEC_BAD_INPUT},
        {"encode 11025 Hz", [&](char** b, unsigned* l) { return lib.encode(pcm, n, 11025, 3, 7, b, l); }, VU_CODEC_REFUSED},
        {"encode 48000 Hz", [&](char** b, unsigned* l) { return lib.encode(pcm, n, 48000, 3, 7, b, l); }, VU_CODEC_REFUSED},
        {"encode quality 11", [&](char** b, unsigned* l) { return lib.encode(pcm, n, 16000, 3, 11, b, l); }, VU_CODEC_REFUSED},
        {"encode quality -1", [&](char** b, unsigned* l) { return lib.encode(pcm, n, 16000, 3, -1, b, l); }, VU_CODEC_REFUSED},
        {"encode mode 11", [&](char** b, unsigned* l) { return lib.encode(pcm, n, 16000, 11, 7, b, l); }, VU_CODEC_REFUSED},
        {"stream null", [&](char** b, unsigned* l) { return lib.stream(nullptr, pcm, n, b, l); }, VU_CODEC_BAD_INPUT},
        {"end null", [&](char** b, unsigned* l) { return lib.end(nullptr, b, l); }, VU_CODEC_BAD_INPUT},
        {"decode null", [&](char** b, unsigned* l) { return lib.decode(nullptr, 4, 16000, b, l); }, VU_CODEC_BAD_INPUT},
        {"decode empty", [&](char** b, unsigned* l) { return lib.decode("\0\1x", 0, 16000, b, l); }, VU_CODEC_BAD_INPUT},
        {"decode cut length", [&](char** b, unsigned* l) { return lib.decode("\0", 1, 16000, b, l); }, VU_CODEC_BAD_INPUT},
        {"decode zero length frame", [&](char** b, unsigned* l) { return lib.decode("\0\0", 2, 16000, b, l); }, VU_CODEC_BAD_INPUT},
        {"decode frame past the end", [&](char** b, unsigned* l) { return lib.decode("\0\5ab", 4, 16000, b, l); }, VU_CODEC_BAD_INPUT},
        {"decode 44100 Hz", [&](char** b, unsigned* l) { return lib.decode("\0\1x", 3, 44100, b, l); }, VU_CODEC_REFUSED},
    };
    for (const auto& c : cases) {
        // Both outputs start as junk, a non-null pointer and 99, so the test proves each failing
        // call clears them.
        char* bits = reinterpret_cast<char*>(&stream);  // must come back NULL on failure
        unsigned int len = 99;
        EXPECT_EQ(c.call(&bits, &len), c.expected) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
        EXPECT_EQ(len, 0u) << c.what;
    }
    unsigned int len = 0;
    // A null bitstream pointer is checked separately, since the table always passes real
    // out-pointers.
    EXPECT_EQ(lib.encode(pcm, n, 16000, 3, 7, nullptr, &len), VU_CODEC_BAD_INPUT);
    EXPECT_EQ(lib.start(22050, 3, 7, &stream), VU_CODEC_REFUSED);
    // A refused start must leave the stream pointer null.
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(lib.start(16000, -1, 7, &stream), VU_CODEC_REFUSED);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(lib.start(16000, 3, 7, nullptr), VU_CODEC_BAD_INPUT);
    // Freeing null succeeds for both free functions.
    EXPECT_EQ(lib.free_pcm(nullptr), VU_CODEC_OK);
    EXPECT_EQ(lib.free_bitstream(nullptr), VU_CODEC_OK);
}

TEST_P(CodecLibrary, StreamKeepsPartialFramesAndEndPadsThem) {
    const Library& lib = *GetParam();
    const Pcm tone = sdktest::Tone(50, 300, 6000);  // 800 samples: two frames and a half
    VuCodecStream* stream = nullptr;
    ASSERT_EQ(lib.start(16000, 3, 7, &stream), VU_CODEC_OK);
    char* bits = nullptr;
    unsigned int len = 0;
    // At 16000 Hz a 320-sample frame is 640 bytes, so 639 bytes are one short and produce no
    // output.
    ASSERT_EQ(lib.stream(stream, sdktest::Bytes(tone), 639, &bits, &len), VU_CODEC_OK);
    EXPECT_EQ(bits, nullptr) << "639 bytes fill no 20 ms frame";
    EXPECT_EQ(len, 0u);
    // A zero-byte piece is accepted and yields nothing.
    ASSERT_EQ(lib.stream(stream, sdktest::Bytes(tone) + 639, 0, &bits, &len), VU_CODEC_OK);
    EXPECT_EQ(len, 0u);
    // The stream reaches 1600 bytes, or 800 samples: two 320-sample frames go out and 160 samples
    // stay pending.
    ASSERT_EQ(lib.stream(stream, sdktest::Bytes(tone) + 639, 1600 - 639, &bits, &len),
              VU_CODEC_OK);
    EXPECT_EQ(PacketLengths(std::string(bits, len)).size(), 2u);
    lib.free_bitstream(bits);
    // end pads the 160 pending samples into one last frame.
    ASSERT_EQ(lib.end(stream, &bits, &len), VU_CODEC_OK);
    EXPECT_EQ(PacketLengths(std::string(bits, len)).size(), 1u) << "the padded half frame";
    lib.free_bitstream(bits);

    // Ending with nothing waiting gives nothing; ending without out-pointers drops the tail.
    ASSERT_EQ(lib.start(8000, 3, 7, &stream), VU_CODEC_OK);
    // Ending with nothing pending returns null and 0.
    ASSERT_EQ(lib.end(stream, &bits, &len), VU_CODEC_OK);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(len, 0u);
    ASSERT_EQ(lib.start(8000, 3, 7, &stream), VU_CODEC_OK);
    // 100 bytes, 50 samples, stay pending; end with null out-pointers still succeeds and discards
    // them.
    ASSERT_EQ(lib.stream(stream, sdktest::Bytes(tone), 100, &bits, &len), VU_CODEC_OK);
    EXPECT_EQ(lib.end(stream, nullptr, nullptr), VU_CODEC_OK);
}

// Test names are "speex" and "opus".
INSTANTIATE_TEST_SUITE_P(Libraries, CodecLibrary, ::testing::Values(&kSpeex, &kOpus),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
