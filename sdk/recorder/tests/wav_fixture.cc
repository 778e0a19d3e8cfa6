/*
 * Builds a WAVE image in memory: a 44-byte little-endian header for 16-bit mono PCM, then the
 * samples' raw bytes, written out as one file.
 */
#include "sdk/recorder/tests/wav_fixture.h"

#include "tests/support/temp_dir.h"

namespace recordertest {

namespace {
// Appends the low `bytes` bytes of `value`, least significant first; e.g. 16000 with 4 bytes gives
// 0x80 0x3E 0x00 0x00.
void Put(std::string* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}
}  // namespace

void WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate) {
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string wav = "RIFF";
    // The RIFF size counts what follows it: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
    // chunk header, then the samples.
    Put(&wav, 36 + data_bytes, 4);
    wav += "WAVEfmt ";
    Put(&wav, 16, 4);
    Put(&wav, 1, 2);  // PCM
    Put(&wav, 1, 2);  // mono
    Put(&wav, static_cast<uint32_t>(rate), 4);
    Put(&wav, static_cast<uint32_t>(rate) * 2, 4);
    Put(&wav, 2, 2);
    Put(&wav, 16, 2);
    wav += "data";
    Put(&wav, data_bytes, 4);
    wav.append(reinterpret_cast<const char*>(samples.data()), data_bytes);
    testsupport::WriteFile(path, wav);
}

}  // namespace recordertest
