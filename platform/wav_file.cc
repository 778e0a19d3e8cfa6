/*
 * Reads a RIFF WAVE file of 16-bit PCM into PcmAudio. ReadWavFile loads the whole file into
 * memory, and ParseWav walks its chunks, taking the format from a fmt chunk and the samples from
 * the first data chunk after it. Le16 and Le32 read little-endian fields at offsets the caller has
 * already checked against the length.
 */
#include "platform/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace parlomo {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 8;
constexpr uint32_t kMaxRate = 384000;

uint16_t Le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t Le32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(Le16(b, at)) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

bool ParseWav(std::string_view bytes, PcmAudio* out, std::string* error) {
    // The RIFF size field at bytes 4 to 7 is not read; the buffer length bounds the walk instead.
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return Fail(error, "not a RIFF WAVE file");
    bool have_format = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t at = 12;
    // Each chunk is an 8-byte header (id, 32-bit size) followed by a body padded to an even
    // length; unknown chunks are skipped.
    while (at + 8 <= bytes.size()) {
        std::string_view id = bytes.substr(at, 4);
        size_t size = Le32(bytes, at + 4);
        size_t body = at + 8;
        size_t available = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || size > available) return Fail(error, "format chunk too short");
            uint16_t format = Le16(bytes, body);
            channels = Le16(bytes, body + 2);
            rate = Le32(bytes, body + 4);
            bits = Le16(bytes, body + 14);
            if (format == kFormatExtensible) {
                // The 40-byte minimum keeps the sub-format at offset 24 within the chunk.
                if (size < 40) return Fail(error, "extensible format chunk too short");
                format = Le16(bytes, body + 24);  // first two bytes of the sub-format GUID
            }
            if (format != kFormatPcm) return Fail(error, "not PCM (format " + std::to_string(format) + ")");
            if (bits != 16) return Fail(error, "not 16-bit samples (" + std::to_string(bits) + " bits)");
            if (channels < 1 || channels > kMaxChannels)
                return Fail(error, "unsupported channel count " + std::to_string(channels));
            if (rate < 1 || rate > kMaxRate) return Fail(error, "unsupported sample rate " + std::to_string(rate));
            have_format = true;
        } else if (id == "data") {
            if (!have_format) return Fail(error, "data chunk before format chunk");
            // A size past the end of the buffer is cut to what is present, then to whole frames: 2
            // channels and 4099 bytes keep 4096 bytes, or 2048 samples.
            size = std::min(size, available);
            size_t frame_bytes = size_t{channels} * 2;
            size -= size % frame_bytes;
            // out is written only here, so a failed parse leaves it as it was.
            out->sample_rate = static_cast<int>(rate);
            out->channels = channels;
            out->samples.resize(size / 2);
            for (size_t i = 0; i < out->samples.size(); ++i)
                out->samples[i] = static_cast<int16_t>(Le16(bytes, body + 2 * i));
            return true;
        }
        // A chunk that runs past the end stops the walk, and the error then names the missing
        // chunk.
        if (size > available) break;
        at = body + size + (size & 1);
    }
    return Fail(error, have_format ? "no data chunk" : "no format chunk");
}

bool ReadWavFile(const std::filesystem::path& path, PcmAudio* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return Fail(error, "cannot read " + path.string());
    std::string why;
    // The temporary string lives until the call returns, and ParseWav copies the samples out, so
    // nothing refers to it afterwards.
    if (!ParseWav(content.str(), out, &why)) return Fail(error, path.string() + ": " + why);
    return true;
}

}  // namespace parlomo
