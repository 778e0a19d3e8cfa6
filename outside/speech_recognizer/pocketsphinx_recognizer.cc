#include "outside/speech_recognizer/pocketsphinx_recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <glog/logging.h>

#include "outside/speech_recognizer/jsgf_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace speech {
namespace {

// While a grammar is handed to the decoder, its complaints are the cause the caller
// reports, so on that thread they are collected instead of logged.
thread_local std::string* collected_complaints = nullptr;

class ComplaintCollector {
public:
    explicit ComplaintCollector(std::string* into) { collected_complaints = into; }
    ~ComplaintCollector() { collected_complaints = nullptr; }
    ComplaintCollector(const ComplaintCollector&) = delete;
    ComplaintCollector& operator=(const ComplaintCollector&) = delete;
};

// PocketSphinx talks a lot at information level; keep its warnings and errors, with
// their cause, in our log and drop the rest. Its log is process-wide, set up once.
void ForwardSphinxMessage(void*, err_lvl_t level, const char* format, ...) {
    if (level < ERR_WARN) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (collected_complaints != nullptr) {
        if (!collected_complaints->empty()) *collected_complaints += "; ";
        *collected_complaints += line;
        return;
    }
    if (level == ERR_WARN)
        LOG(WARNING) << "pocketsphinx: " << line;
    else
        LOG(ERROR) << "pocketsphinx: " << line;
}

void RouteSphinxLogOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        err_set_callback(ForwardSphinxMessage, nullptr);
        // Without a log stream the configuration dump of every decoder is skipped too.
        err_set_logfp(nullptr);
    });
}

std::string Trim(std::string text) {
    auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    size_t first = 0;
    while (first < text.size() && space(text[first])) ++first;
    return text.substr(first);
}

}  // namespace

std::unique_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::Load(const PocketSphinxModel& model,
                                                                     std::string* error) {
    for (const auto& path : {model.acoustic_model, model.language_model, model.dictionary}) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            *error = "model file missing: " + path.string();
            return nullptr;
        }
    }
    RouteSphinxLogOnce();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic_model.c_str(), "-lm",
                                   model.language_model.c_str(), "-dict", model.dictionary.c_str(),
                                   // The second full pass runs over the whole utterance at its
                                   // end, seconds for a long one; without it the end of an
                                   // utterance heard while spoken costs a few hundred ms at most.
                                   "-fwdflat", "no", nullptr);
    if (config == nullptr) {
        *error = "pocketsphinx rejected the configuration for " + model.acoustic_model.string();
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);  // the decoder holds its own reference
    if (decoder == nullptr) {
        *error = "pocketsphinx could not load the model " + model.acoustic_model.string();
        return nullptr;
    }
    std::unique_ptr<PocketSphinxRecognizer> recognizer(new PocketSphinxRecognizer(model, decoder));
    recognizer->SettleLocked();
    return recognizer;
}

// A fresh decoder hears its very first utterance a little differently from every later one
// (the front end's speech detection sets itself up on the first sound it meets), so one
// utterance of a steady tone between faint noise goes first. It settles most of that; the
// first real speech can still come out a little differently from run to run.
void PocketSphinxRecognizer::SettleLocked() {
    std::vector<int16_t> sound(kDecoderBlockSamples * 12);
    uint32_t noise = 12345;
    for (size_t i = 0; i < sound.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double faint = static_cast<double>(noise >> 24) / 32.0 - 4.0;
        const bool tone = i >= kDecoderBlockSamples * 3 && i < kDecoderBlockSamples * 9;
        sound[i] = static_cast<int16_t>(faint + (tone ? 3000.0 * std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 16000.0) : 0.0));
    }
    std::string complaints;
    ComplaintCollector collect(&complaints);  // whatever the decoder makes of a tone is of no interest
    DecodeLocked(sound);
}

PocketSphinxRecognizer::PocketSphinxRecognizer(PocketSphinxModel model, ps_decoder_t* decoder)
    : model_(std::move(model)), decoder_(decoder), free_talk_search_(ps_get_search(decoder)) {
    static_assert(std::is_same_v<mfcc_t, float>);
    cmn_t* cmn = ps_get_feat(decoder_)->cmn_struct;
    loaded_cepstral_mean_.resize(static_cast<size_t>(cmn->veclen));
    cmn_live_get(cmn, loaded_cepstral_mean_.data());
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() { ps_free(decoder_); }

// Audio is always decoded as it would be while spoken, whether it arrives whole or in
// pieces, so that both give the same words. Live decoding needs a starting estimate of the
// channel (the cepstral mean); the model's own is poor for a voice it has not heard, and the
// one left by earlier utterances would make each recognition depend on the ones before. So
// every utterance estimates its own from its first moments and the decoder then follows
// the channel as frames come.
bool PocketSphinxRecognizer::StartUtteranceLocked(std::span<const int16_t> first_moments, std::string* error) {
    std::vector<float> estimate = CepstralMeanLocked(first_moments.first(std::min(first_moments.size(), kChannelEstimateSamples)));
    cmn_live_set(ps_get_feat(decoder_)->cmn_struct, estimate.empty() ? loaded_cepstral_mean_.data() : estimate.data());
    if (ps_start_utt(decoder_) < 0) {
        *error = "pocketsphinx could not start an utterance";
        return false;
    }
    return true;
}

// The live channel estimate moves at block boundaries, so the decoder must see the same
// blocks however the audio was cut when it came.
bool PocketSphinxRecognizer::ProcessInBlocksLocked(std::span<const int16_t> samples, std::vector<int16_t>* partial) {
    bool ok = true;
    if (!partial->empty()) {
        const size_t take = std::min(samples.size(), kDecoderBlockSamples - partial->size());
        partial->insert(partial->end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
        samples = samples.subspan(take);
        if (partial->size() < kDecoderBlockSamples) return true;
        ok = ps_process_raw(decoder_, partial->data(), partial->size(), FALSE, FALSE) >= 0;
        partial->clear();
    }
    while (ok && samples.size() >= kDecoderBlockSamples) {
        ok = ps_process_raw(decoder_, samples.data(), kDecoderBlockSamples, FALSE, FALSE) >= 0;
        samples = samples.subspan(kDecoderBlockSamples);
    }
    partial->assign(samples.begin(), samples.end());
    return ok;
}

bool PocketSphinxRecognizer::ProcessLastBlockLocked(std::vector<int16_t>* partial) {
    bool ok = partial->empty() || ps_process_raw(decoder_, partial->data(), partial->size(), FALSE, FALSE) >= 0;
    partial->clear();
    return ok;
}

std::vector<float> PocketSphinxRecognizer::CepstralMeanLocked(std::span<const int16_t> samples) {
    fe_t* fe = ps_get_fe(decoder_);
    const size_t width = loaded_cepstral_mean_.size();
    if (fe_start_utt(fe) < 0 || static_cast<size_t>(fe_get_output_size(fe)) != width) return {};
    const int16* data = samples.data();
    size_t left = samples.size();
    int32 frames = 0;
    if (fe_process_frames(fe, &data, &left, nullptr, &frames, nullptr) < 0) return {};
    std::vector<float> cepstra((static_cast<size_t>(frames) + 1) * width);
    std::vector<float*> rows(static_cast<size_t>(frames) + 1);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = cepstra.data() + i * width;
    data = samples.data();
    left = samples.size();
    int32 made = frames;
    if (fe_process_frames(fe, &data, &left, rows.data(), &made, nullptr) < 0) return {};
    int32 last = 0;
    if (fe_end_utt(fe, rows[static_cast<size_t>(made)], &last) < 0) return {};
    const size_t count = static_cast<size_t>(made + last);
    if (count == 0) return {};
    std::vector<float> mean(width, 0.0f);
    for (size_t f = 0; f < count; ++f)
        for (size_t d = 0; d < width; ++d) mean[d] += rows[f][d];
    for (float& m : mean) m /= static_cast<float>(count);
    return mean;
}

Recognition PocketSphinxRecognizer::Recognize(std::span<const int16_t> samples) {
    Recognition result;
    if (IsSilent(samples)) {
        result.status = Recognition::Status::kNoSpeech;
        return result;
    }
    std::unique_lock lock(mutex_);
    WaitForDecoderLocked(lock);
    // A grammar recognition switches back when it ends; this only guards against a
    // switch back that failed.
    if (free_talk_search_ != ps_get_search(decoder_) && ps_set_search(decoder_, free_talk_search_.c_str()) < 0) {
        result.error = "pocketsphinx could not return to its language model";
        return result;
    }
    return DecodeLocked(samples);
}

GrammarRecognition PocketSphinxRecognizer::RecognizeGrammar(std::span<const int16_t> samples,
                                                            std::string_view jsgf) {
    GrammarRecognition result;
    std::unique_lock lock(mutex_);
    WaitForDecoderLocked(lock);
    const std::string search = GrammarSearchLocked(jsgf, &result.grammar_error);
    if (search.empty()) return result;
    result.grammar_accepted = true;
    if (IsSilent(samples)) {
        result.heard.status = Recognition::Status::kNoSpeech;
        return result;
    }
    if (ps_set_search(decoder_, search.c_str()) < 0) {
        result.heard.error = "pocketsphinx could not switch to the grammar";
        return result;
    }
    result.heard = DecodeLocked(samples);
    if (ps_set_search(decoder_, free_talk_search_.c_str()) < 0)
        LOG(ERROR) << "pocketsphinx could not return to its language model after a grammar";
    return result;
}

std::string PocketSphinxRecognizer::GrammarSearchLocked(std::string_view jsgf, std::string* error) {
    std::string name = grammars_.Find(jsgf);
    if (!name.empty()) return name;
    if (!CheckJsgfOutline(jsgf, error)) return {};
    const std::string text(jsgf);
    name = grammars_.NewName();
    std::string complaints;
    int added;
    {
        ComplaintCollector collect(&complaints);
        added = ps_set_jsgf_string(decoder_, name.c_str(), text.c_str());
    }
    if (added < 0) {
        *error = complaints.empty() ? std::string("pocketsphinx refused the grammar") : complaints;
        return {};
    }
    if (!complaints.empty()) LOG(WARNING) << "pocketsphinx took the grammar " << name << " with: " << complaints;
    const std::string dropped = grammars_.Keep(jsgf, name);
    if (!dropped.empty() && ps_unset_search(decoder_, dropped.c_str()) < 0)
        LOG(WARNING) << "pocketsphinx kept the grammar search " << dropped << " it was told to drop";
    return name;
}

Recognition PocketSphinxRecognizer::DecodeLocked(std::span<const int16_t> samples) {
    Recognition result;
    if (!StartUtteranceLocked(samples, &result.error)) return result;
    std::vector<int16_t> partial_block;
    bool processed = ProcessInBlocksLocked(samples, &partial_block) && ProcessLastBlockLocked(&partial_block);
    int ended = ps_end_utt(decoder_);
    if (!processed || ended < 0) {
        result.error = "pocketsphinx failed to decode " + std::to_string(samples.size()) + " samples";
        return result;
    }
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(decoder_, &score);
    result.text = Trim(hypothesis ? hypothesis : "");
    result.status = result.text.empty() ? Recognition::Status::kNoSpeech : Recognition::Status::kText;
    return result;
}

void PocketSphinxRecognizer::WaitForDecoderLocked(std::unique_lock<std::mutex>& lock) {
    decoder_free_.wait(lock, [this] { return !utterance_open_; });
}

// Feeds the decoder as audio comes, so that ending the utterance leaves only its last
// frames and the search's final pass to do. The first moments are kept back until the
// channel estimate can be made from them, exactly as for a whole recording.
class PocketSphinxRecognizer::LiveUtterance : public Utterance {
public:
    // The decoder is held (utterance_open_) by the caller on our behalf; `error`, when not
    // empty, is why nothing can be heard.
    LiveUtterance(PocketSphinxRecognizer* owner, std::string error) : owner_(owner), error_(std::move(error)) {}

    ~LiveUtterance() override {
        if (!open_) return;
        std::lock_guard lock(owner_->mutex_);
        if (started_ && ps_end_utt(owner_->decoder_) < 0)
            LOG(WARNING) << "pocketsphinx failed to end a dropped utterance";
        Release();
    }

    void Feed(std::span<const int16_t> samples) override {
        if (!open_ || !error_.empty() || samples.empty()) return;
        heard_something_ = heard_something_ || !IsSilent(samples);
        if (!started_) {
            held_back_.insert(held_back_.end(), samples.begin(), samples.end());
            if (held_back_.size() < kChannelEstimateSamples) return;
            std::lock_guard lock(owner_->mutex_);
            StartLocked();
            return;
        }
        std::lock_guard lock(owner_->mutex_);
        ProcessLocked(samples);
    }

    Recognition Finish() override {
        Recognition result;
        if (!open_) {
            result.error = "the utterance was already finished";
            return result;
        }
        std::lock_guard lock(owner_->mutex_);
        if (!started_ && error_.empty()) StartLocked();
        if (started_ && error_.empty() && !owner_->ProcessLastBlockLocked(&partial_block_))
            error_ = "pocketsphinx failed to decode the last audio of " + std::to_string(fed_) + " samples";
        if (started_ && ps_end_utt(owner_->decoder_) < 0 && error_.empty())
            error_ = "pocketsphinx failed to end an utterance of " + std::to_string(fed_) + " samples";
        const char* hypothesis = nullptr;
        if (error_.empty()) {
            int32 score = 0;
            hypothesis = ps_get_hyp(owner_->decoder_, &score);
        }
        // Too faint to hold speech: nothing heard, as for a whole recording.
        if (error_.empty() && heard_something_) result.text = Trim(hypothesis ? hypothesis : "");
        Release();
        if (!error_.empty()) {
            result.error = error_;
            return result;
        }
        result.status = result.text.empty() ? Recognition::Status::kNoSpeech : Recognition::Status::kText;
        return result;
    }

private:
    // With owner_->mutex_ held: the utterance starts on what was held back.
    void StartLocked() {
        if (!owner_->StartUtteranceLocked(held_back_, &error_)) return;
        started_ = true;
        ProcessLocked(held_back_);
        held_back_ = {};
    }

    void ProcessLocked(std::span<const int16_t> samples) {
        if (!owner_->ProcessInBlocksLocked(samples, &partial_block_))
            error_ = "pocketsphinx failed to decode audio after " + std::to_string(fed_) + " samples";
        fed_ += samples.size();
    }

    void Release() {
        open_ = false;
        owner_->utterance_open_ = false;
        owner_->decoder_free_.notify_all();
    }

    PocketSphinxRecognizer* owner_;
    std::string error_;
    std::vector<int16_t> held_back_;
    std::vector<int16_t> partial_block_;
    bool started_ = false;
    bool open_ = true;
    bool heard_something_ = false;
    size_t fed_ = 0;
};

std::unique_ptr<Utterance> PocketSphinxRecognizer::BeginUtterance() {
    std::unique_lock lock(mutex_);
    WaitForDecoderLocked(lock);
    utterance_open_ = true;
    std::string error;
    if (free_talk_search_ != ps_get_search(decoder_) && ps_set_search(decoder_, free_talk_search_.c_str()) < 0)
        error = "pocketsphinx could not return to its language model";
    return std::make_unique<LiveUtterance>(this, std::move(error));
}

std::string PocketSphinxRecognizer::Describe() const {
    return "pocketsphinx " + model_.acoustic_model.string();
}

}  // namespace speech
