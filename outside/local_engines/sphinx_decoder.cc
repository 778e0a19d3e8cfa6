/*
 * Wraps one PocketSphinx decoder and its configuration, both owned by the object and freed in its
 * destructor. Open builds the configuration from fixed file names under the model folder. It uses
 * the language model when no grammar is given, and otherwise a JSGF search named "grammar". Decode
 * runs the audio as a single utterance and turns the hypothesis probability into a score from 0 to
 * 100.
 */
#include "outside/local_engines/sphinx_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <cmath>
#include <algorithm>
#include <filesystem>

namespace local_engine {

// A null log file makes sphinxbase discard its log output.
void QuietSphinxLog() { err_set_logfp(nullptr); }

SphinxDecoder::~SphinxDecoder() {
    // The decoder is freed before the configuration it was built from.
    if (decoder_ != nullptr) ps_free(decoder_);
    if (config_ != nullptr) cmd_ln_free_r(config_);
}

bool SphinxDecoder::Open(const std::string& model_folder, const std::string& grammar,
                         std::string* error) {
    namespace fs = std::filesystem;
    const fs::path folder(model_folder);
    const std::string hmm = (folder / "en-us").string();
    const std::string lm = (folder / "en-us.lm.bin").string();
    const std::string dict = (folder / "cmudict-en-us.dict").string();
    // Only the acoustic model folder and the dictionary are checked for existence here.
    for (const std::string& needed : {hmm, dict}) {
        if (!fs::exists(needed)) {
            *error = "missing " + needed;
            return false;
        }
    }
    if (grammar.empty()) {
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                              "-dict", dict.c_str(), nullptr);
    } else {
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict",
                              dict.c_str(), nullptr);
    }
    if (config_ == nullptr || (decoder_ = ps_init(config_)) == nullptr) {
        *error = "the decoder cannot be set up from " + model_folder;
        return false;
    }
    // The grammar is added as a named search and then made active; a failure in either step is
    // reported as a grammar that does not compile.
    if (!grammar.empty() && (ps_set_jsgf_string(decoder_, "grammar", grammar.c_str()) != 0 ||
                             ps_set_search(decoder_, "grammar") != 0)) {
        *error = "the grammar does not compile";
        return false;
    }
    return true;
}

bool SphinxDecoder::Decode(const std::vector<int16_t>& samples, const std::atomic<bool>& cancel,
                           Hypothesis* hypothesis) {
    // Cancel is checked only here; once the utterance has started, it runs to the end.
    if (cancel.load()) return false;
    // One whole utterance: the model normalizes its features over the whole of it, and
    // does markedly worse when fed piece by piece.
    if (ps_start_utt(decoder_) != 0) return false;
    if (!samples.empty() &&
        ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, TRUE) < 0) {
        // The utterance is closed before returning failure, so the decoder can start another one.
        ps_end_utt(decoder_);
        return false;
    }
    if (ps_end_utt(decoder_) != 0) return false;
    int32 score = 0;
    const char* text = ps_get_hyp(decoder_, &score);
    hypothesis->text = text != nullptr ? text : "";
    hypothesis->score = 0;
    if (!hypothesis->text.empty()) {
        size_t words = 1;
        // Words are counted as spaces plus one, so "turn on light" gives 3.
        for (char c : hypothesis->text) words += c == ' ' ? 1 : 0;
        double posterior = logmath_exp(ps_get_logmath(decoder_), ps_get_prob(decoder_));
        double per_word = std::pow(posterior, 1.0 / static_cast<double>(words));
        // Per-word geometric mean in percent: a posterior of 0.125 over 3 words gives 0.5, so the
        // score is 50.
        hypothesis->score = static_cast<uint32_t>(std::lround(100.0 * per_word));
    }
    return true;
}

}  // namespace local_engine
