/*
 * Reads a whole WAVE file into memory and returns its samples only when they are mono 16-bit PCM
 * at 16000 or 8000 Hz. ReadWav checks the 12-byte RIFF/WAVE header, then walks the chunks with
 * Le16 and Le32. It fills a Format from the "fmt " chunk through EffectiveTag and keeps a view of
 * the "data" chunk into the loaded bytes, stopping once it has both. Open or read failures come
 * back as kUnreadable; other refusals come back as kUnsupported, with a sentence built by
 * Describe.
 */
#include "wav_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Assembles four bytes least significant first, whatever the host byte order. The top byte is
// widened before its shift so that a value of 0x80 or more does not shift into an int's sign bit.
uint32_t Le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t Le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

// The format tag that counts: extensible files name theirs in the sub-format's first bytes.
uint16_t EffectiveTag(std::string_view fmt) {
    uint16_t tag = Le16(fmt.data());
    // The 26-byte check is needed because the sub-format's tag sits at offset 24 of the chunk
    // body. A shorter extensible chunk keeps the extensible tag, which then fails the PCM test.
    if (tag == kFormatExtensible && fmt.size() >= 26) return Le16(fmt.data() + 24);
    return tag;
}

std::string Describe(const Format& f) {
    return std::to_string(f.channels) + " channel(s), " + std::to_string(f.rate) + " Hz, " +
           std::to_string(f.bits) + "-bit, format tag " + std::to_string(f.tag);
}

}  // namespace

WavStatus ReadWav(const std::string& path, WavAudio* audio, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return WavStatus::kUnreadable;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return WavStatus::kUnreadable;
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        *error = path + " is not a WAVE file (no RIFF/WAVE header)";
        return WavStatus::kUnsupported;
    }
    Format format;
    bool have_format = false;
    std::string_view data;
    bool have_data = false;
    size_t at = 12;
    // Each chunk needs 8 bytes for its id and size. The walk stops as soon as both chunks are
    // found, so later chunks are never looked at.
    while (at + 8 <= bytes.size() && !(have_format && have_data)) {
        const std::string_view id(bytes.data() + at, 4);
        const uint32_t size = Le32(bytes.data() + at + 4);
        const size_t body = at + 8;
        // Writers that stream leave the data size unknown (0 or all ones): read to the end.
        const size_t available = std::min<size_t>(size, bytes.size() - body);
        if (id == "fmt ") {
            // A fmt chunk under 16 bytes ends the walk and is reported as having no format chunk.
            if (available < 16) break;
            const std::string_view fmt(bytes.data() + body, available);
            format.tag = EffectiveTag(fmt);
            format.channels = Le16(fmt.data() + 2);
            format.rate = Le32(fmt.data() + 4);
            format.bits = Le16(fmt.data() + 14);
            have_format = true;
        } else if (id == "data") {
            data = std::string_view(bytes.data() + body,
                                    size == 0 ? bytes.size() - body : available);
            have_data = true;
        }
        // Chunks are padded to an even length: a 7-byte chunk whose header starts at 12 moves the
        // walk to 12 + 8 + 7 + 1 = 28.
        at = body + size + (size & 1u);
        if (at < body) break;  // a size that wraps around
    }
    if (!have_format) {
        *error = path + " has no format chunk";
        return WavStatus::kUnsupported;
    }
    if (format.tag != kFormatPcm || format.channels != 1 || format.bits != 16 ||
        (format.rate != 16000 && format.rate != 8000)) {
        *error = path + " holds " + Describe(format) +
                 "; only mono 16-bit PCM at 16000 or 8000 Hz is accepted";
        return WavStatus::kUnsupported;
    }
    if (!have_data || data.size() < 2) {
        *error = path + " holds no audio";
        return WavStatus::kUnsupported;
    }
    audio->sample_rate = static_cast<int>(format.rate);
    // An odd trailing byte is dropped, so 9 data bytes give 4 samples. The bytes are copied as
    // they are, so the samples keep the file's little-endian order.
    audio->samples.resize(data.size() / 2);
    std::memcpy(audio->samples.data(), data.data(), audio->samples.size() * 2);
    return WavStatus::kOk;
}
