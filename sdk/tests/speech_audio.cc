/*
 * Makes test audio as vectors of 16-bit samples: Speak has espeak-ng write a WAV in a temporary
 * folder, has sox turn it into headerless mono at the asked rate, and reads that back; Silence and
 * Tone generate samples, and Join concatenates parts in order.
 */
#include "sdk/tests/speech_audio.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace sdktest {

Pcm Speak(const std::string& text, int rate) {
    testsupport::TempDir dir;
    std::string wav = (dir / "speech.wav").string();
    std::string raw = (dir / "speech.raw").string();
    int status = -1;
    testsupport::RunAndCapture({"espeak-ng", "-v", "en-us", "-s", "150", "-w", wav, text},
                               &status);
    if (status != 0) throw std::runtime_error("espeak-ng failed");
    testsupport::RunAndCapture({"sox", wav, "-r", std::to_string(rate), "-c", "1", "-b", "16",
                                "-e", "signed-integer", "-t", "raw", raw},
                               &status);
    if (status != 0) throw std::runtime_error("sox failed");
    std::string bytes = testsupport::ReadFile(raw);
    // Two bytes per sample; an odd trailing byte is dropped by the division.
    Pcm pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

Pcm Silence(int milliseconds, int rate) {
    // The count is milliseconds × rate / 1000, done in size_t; e.g. 400 ms at 16000 Hz gives 6400
    // zero samples.
    return Pcm(static_cast<size_t>(milliseconds) * rate / 1000, 0);
}

Pcm Tone(int milliseconds, int frequency, int amplitude, int rate) {
    Pcm pcm(static_cast<size_t>(milliseconds) * rate / 1000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Sample i falls at i/rate seconds; the product is truncated toward zero, and stays in
        // int16 range only while amplitude is at most 32767.
        pcm[i] = static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
    }
    return pcm;
}

Pcm Join(const std::vector<Pcm>& parts) {
    Pcm joined;
    for (const Pcm& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

}  // namespace sdktest
