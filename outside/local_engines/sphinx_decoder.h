#pragma once
// One PocketSphinx decoder: free talk over the model's language model, or a JSGF grammar.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace local_engine {

struct Hypothesis {
    std::string text;
    uint32_t score = 0;  // 0..100: the geometric mean of the words' posterior probabilities
};

class SphinxDecoder {
public:
    SphinxDecoder() = default;
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    // `model_folder` holds the acoustic model folder "en-us", "en-us.lm.bin" and
    // "cmudict-en-us.dict" (the layout of Debian's pocketsphinx-en-us). With `grammar`
    // non-empty, the decoder recognizes only that JSGF grammar. False on failure.
    bool Open(const std::string& model_folder, const std::string& grammar, std::string* error);
    // Decodes 16 kHz audio as one utterance. False when cancelled before it began or when
    // the decoder fails.
    bool Decode(const std::vector<int16_t>& samples, const std::atomic<bool>& cancel,
                Hypothesis* hypothesis);

private:
    ps_decoder_s* decoder_ = nullptr;
    cmd_ln_s* config_ = nullptr;
};

// Silences PocketSphinx's own log for the whole process; call once before any decoder.
void QuietSphinxLog();

}  // namespace local_engine
