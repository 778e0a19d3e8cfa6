/*
 * Turns what a RecordingListener heard into strings for comparison, converts 16-bit samples to and
 * from little-endian bytes, and writes a minimal PCM WAVE file made of a RIFF header, a fmt chunk
 * and one data chunk.
 */
#include "platform/tests/wave_in_test_support.h"

#include <fstream>

namespace parlomo::wave_in_test {
namespace {

std::string Le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
// Low half first: Le32(16) gives the bytes 16, 0, 0, 0.
std::string Le32(std::uint32_t v) { return Le16(std::uint16_t(v)) + Le16(std::uint16_t(v >> 16)); }

}  // namespace

std::string Sequence(const std::vector<Heard>& heard) {
    std::string out;
    for (const Heard& h : heard) {
        if (!out.empty()) out += ' ';
        // Any message that is neither open nor data shows as C.
        out += h.message == WaveInMessage::kOpen ? 'O' : h.message == WaveInMessage::kData ? 'D' : 'C';
    }
    return out;
}

std::string Concatenated(const std::vector<Heard>& heard) {
    std::string out;
    for (const Heard& h : heard)
        if (h.message == WaveInMessage::kData) out += h.bytes;
    return out;
}

std::string SampleBytes(const std::vector<std::int16_t>& samples) {
    std::string out;
    for (std::int16_t s : samples) out += Le16(static_cast<std::uint16_t>(s));
    return out;
}

std::vector<std::int16_t> BytesToSamples(const std::string& bytes) {
    // An odd trailing byte is dropped: 5 bytes give 2 samples.
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
}

void WriteWav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
              const std::vector<std::int16_t>& samples) {
    std::string data = SampleBytes(samples);
    // Format tag 1 is PCM; for 16000 Hz mono the byte rate is 32000 and each frame is 2 bytes.
    std::string format = "fmt " + Le32(16) + Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * channels * 2) +
                         Le16(std::uint16_t(channels * 2)) + Le16(16);
    std::string chunks = format + "data" + Le32(std::uint32_t(data.size())) + data;
    // The RIFF size counts the 4 bytes of WAVE plus every chunk after it.
    std::ofstream(path, std::ios::binary) << "RIFF" << Le32(std::uint32_t(4 + chunks.size())) << "WAVE" << chunks;
}

}  // namespace parlomo::wave_in_test
