/*
 * Assembles WAVE files in memory from little-endian helpers. Format writes a 16-byte fmt chunk,
 * Data writes a data chunk, and Wav wraps chunks in the RIFF header. ParseWav is checked on
 * accepted layouts, on the exact error text of each refused one, and on every prefix of a good
 * file. ReadWavFile is checked on a file written by sox and on a missing file.
 */
#include "platform/wav_file.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

// Low byte first; char(v) keeps only the low 8 bits.
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

// Byte rate is rate × channels × bits / 8, for example 16000 × 1 × 16 / 8 = 32000. Block align is
// channels × bits / 8, which is 2 for mono 16-bit.
std::string Format(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    return "fmt " + Le32(16) + Le16(format) + Le16(channels) + Le32(rate) + Le32(rate * channels * bits / 8) +
           Le16(uint16_t(channels * bits / 8)) + Le16(bits);
}

// The RIFF size counts the 4-byte "WAVE" tag plus all chunks.
std::string Wav(const std::string& chunks) { return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

// A non-zero claimed replaces the true size in the header, for files whose size field does not
// match the body.
std::string Data(const std::vector<int16_t>& samples, uint32_t claimed = 0) {
    std::string body;
    for (int16_t s : samples) body += Le16(uint16_t(s));
    return "data" + Le32(claimed ? claimed : uint32_t(body.size())) + body;
}

TEST(ParseWav, ReadsPcmFilesAsWritersLeaveThem) {
    PcmAudio audio;
    std::string error;

    ASSERT_TRUE(ParseWav(Wav(Format(1, 1, 16000, 16) + Data({1, -2, 32767, -32768})), &audio, &error)) << error;
    EXPECT_EQ(audio.sample_rate, 16000);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{1, -2, 32767, -32768}));

    // Unknown chunks of odd size are skipped with their pad byte; stereo stays interleaved.
    std::string list = "LIST" + Le32(3) + "abc" + std::string(1, '\0');
    ASSERT_TRUE(ParseWav(Wav(Format(1, 2, 44100, 16) + list + Data({10, 20, 30, 40})), &audio, &error)) << error;
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.sample_rate, 44100);
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{10, 20, 30, 40}));

    // A streaming writer's placeholder size: read to the end of the file, whole frames only.
    std::string streamed = Wav(Format(1, 2, 8000, 16) + Data({1, 2, 3, 4, 5}, 0xFFFFFFFF));
    // Five samples in two channels make two whole frames, so the fifth sample is dropped and four
    // remain.
    ASSERT_TRUE(ParseWav(streamed, &audio, &error)) << error;
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{1, 2, 3, 4}));

    // The extensible header with the PCM sub-format.
    std::string extensible = "fmt " + Le32(40) + Le16(0xFFFE) + Le16(1) + Le32(22050) + Le32(44100) + Le16(2) +
                             Le16(16) + Le16(22) + Le16(16) + Le32(4) + Le16(1) + std::string(14, '\x01');
    // The fmt chunk is 40 bytes: 16 standard bytes, a 2-byte extension size of 22, then 22
    // extension bytes. Byte rate 44100 is 22050 × 2.
    ASSERT_TRUE(ParseWav(Wav(extensible + Data({7})), &audio, &error)) << error;
    EXPECT_EQ(audio.sample_rate, 22050);
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{7}));
}

TEST(ParseWav, RefusesWhatItCannotPlay) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    // Each case must be refused with exactly this error text. The "junk" chunk claims a size far
    // beyond the file's end; the parser must stop there and report no format chunk.
    const Case cases[] = {
        {"", "not a RIFF WAVE file"},
        {"RIFF\0\0\0\0WAVX", "not a RIFF WAVE file"},
        {Wav(Format(3, 1, 16000, 32) + Data({})), "not PCM (format 3)"},
        {Wav(Format(1, 1, 16000, 8) + Data({})), "not 16-bit samples (8 bits)"},
        {Wav(Format(1, 0, 16000, 16) + Data({})), "unsupported channel count 0"},
        {Wav(Format(1, 9, 16000, 16) + Data({})), "unsupported channel count 9"},
        {Wav(Format(1, 1, 0, 16) + Data({})), "unsupported sample rate 0"},
        {Wav(Data({1, 2})), "data chunk before format chunk"},
        {Wav(Format(1, 1, 16000, 16)), "no data chunk"},
        {Wav("fmt " + Le32(16) + "short"), "format chunk too short"},
        {Wav("junk" + Le32(0xFFFFFFF0) + "xx"), "no format chunk"},
    };
    for (const Case& c : cases) {
        PcmAudio audio;
        std::string error;
        EXPECT_FALSE(ParseWav(c.bytes, &audio, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Tries every prefix from empty to whole. A prefix may be refused, but one that is accepted must
// not yield more than the six samples written.
TEST(ParseWav, SurvivesEveryTruncationOfAGoodFile) {
    std::string good = Wav(Format(1, 2, 16000, 16) + "LIST" + Le32(5) + "abcde" + std::string(1, '\0') +
                           Data({1, 2, 3, 4, 5, 6}));
    for (size_t length = 0; length <= good.size(); ++length) {
        PcmAudio audio;
        std::string error;
        if (ParseWav(good.substr(0, length), &audio, &error)) {
            EXPECT_LE(audio.samples.size(), 6u);
        }
    }
}

TEST(ReadWavFile, ReadsWhatSoxWritesAndNamesTheFileOnFailure) {
    testsupport::TempDir dir;
    std::string path = (dir / "tone.wav").string();
    int status = -1;
    testsupport::RunAndCapture({"sox", "-n", "-r", "8000", "-c", "2", "-b", "16", path, "synth", "0.5", "sine", "440"},
                               &status);
    // Half a second at 8000 Hz gives 4000 frames of 2 channels, the 8000 samples expected below. A
    // non-zero status means sox failed or is not available.
    ASSERT_EQ(status, 0);
    PcmAudio audio;
    std::string error;
    ASSERT_TRUE(ReadWavFile(path, &audio, &error)) << error;
    EXPECT_EQ(audio.sample_rate, 8000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.samples.size(), 8000u);

    EXPECT_FALSE(ReadWavFile(dir / "missing.wav", &audio, &error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace parlomo
