/*
 * Wraps one PocketSphinx decoder behind the Recognizer interface. Load checks that the three model
 * paths exist, routes the library's log once per process and builds the decoder; the search that
 * is active right after loading is remembered as the free-talk search. Recognize and
 * RecognizeGrammar hold mutex_ for the whole decode. RecognizeGrammar obtains a search for the
 * JSGF text through GrammarSearchLocked, which does the outline check, the parse with complaints
 * collected, and the most-recently-used bookkeeping. It then switches to that search for one
 * utterance and switches back. Library messages go to glog, or to a per-thread string while a
 * grammar is being parsed.
 */
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <glog/logging.h>

#include "outside/speech_recognizer/jsgf_outline.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace speech {
namespace {

// While a grammar is handed to the decoder, its complaints are the cause the caller
// reports, so on that thread they are collected instead of logged.
thread_local std::string* collected_complaints = nullptr;

// Scoped: sets the thread-local target for the length of one parse and clears it on destruction,
// so messages on this thread after the parse are logged again.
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
    // Messages below warning level are dropped before any formatting.
    if (level < ERR_WARN) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a message at 1023 bytes plus the terminator instead of writing past text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Collected messages are joined with "; ", so two messages A and B become "A; B". They skip
    // the log, so each is reported once, as the grammar's error or warning.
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
    // call_once installs the callback just once, even when several Loads run at the same time.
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
    // The error_code overload of exists does not throw; a path that cannot be checked counts as
    // missing.
    for (const auto& path : {model.acoustic_model, model.language_model, model.dictionary}) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            *error = "model file missing: " + path.string();
            return nullptr;
        }
    }
    RouteSphinxLogOnce();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic_model.c_str(), "-lm",
                                   model.language_model.c_str(), "-dict", model.dictionary.c_str(), nullptr);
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
    // The constructor is private, so make_unique cannot reach it and new is used instead.
    return std::unique_ptr<PocketSphinxRecognizer>(new PocketSphinxRecognizer(model, decoder));
}

// ps_get_search right after ps_init names the language-model search, since no grammar has been
// added yet.
PocketSphinxRecognizer::PocketSphinxRecognizer(PocketSphinxModel model, ps_decoder_t* decoder)
    : model_(std::move(model)), decoder_(decoder), free_talk_search_(ps_get_search(decoder)) {}

// mutex_ makes the class non-copyable, so decoder_ is freed exactly once.
PocketSphinxRecognizer::~PocketSphinxRecognizer() { ps_free(decoder_); }

Recognition PocketSphinxRecognizer::Recognize(std::span<const int16_t> samples) {
    Recognition result;
    // Silence is tested before the lock, so a silent recording never waits for another thread's
    // decode.
    if (IsSilent(samples)) {
        result.status = Recognition::Status::kNoSpeech;
        return result;
    }
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    // The grammar is resolved before the silence test. A bad grammar is refused even for silent
    // audio, and a good one is parsed and kept even when nothing gets decoded.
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
    // A failed switch back is only logged; Recognize tries the switch again before its next
    // decode.
    if (ps_set_search(decoder_, free_talk_search_.c_str()) < 0)
        LOG(ERROR) << "pocketsphinx could not return to its language model after a grammar";
    return result;
}

std::string PocketSphinxRecognizer::GrammarSearchLocked(std::string_view jsgf, std::string* error) {
    // A hit skips both the outline check and the parse, since only texts that passed both are ever
    // kept.
    std::string name = grammars_.Find(jsgf);
    if (!name.empty()) return name;
    if (!CheckJsgfOutline(jsgf, error)) return {};
    // The copy gives the parser a NUL-terminated string, which a string_view need not end with.
    const std::string text(jsgf);
    name = grammars_.NewName();
    std::string complaints;
    int added;
    {
        // The collector's scope covers only the parse, while mutex_ is held, so only this thread's
        // messages about this grammar are captured.
        ComplaintCollector collect(&complaints);
        added = ps_set_jsgf_string(decoder_, name.c_str(), text.c_str());
    }
    // A refusal reports the parser's own messages, such as an unknown word, and falls back to a
    // fixed text when the parser said nothing.
    if (added < 0) {
        *error = complaints.empty() ? std::string("pocketsphinx refused the grammar") : complaints;
        return {};
    }
    if (!complaints.empty()) LOG(WARNING) << "pocketsphinx took the grammar " << name << " with: " << complaints;
    // The grammar is kept only after the decoder accepted it, so each held name belongs to a real
    // search; the evicted search is unset at once.
    const std::string dropped = grammars_.Keep(jsgf, name);
    if (!dropped.empty() && ps_unset_search(decoder_, dropped.c_str()) < 0)
        LOG(WARNING) << "pocketsphinx kept the grammar search " << dropped << " it was told to drop";
    return name;
}

Recognition PocketSphinxRecognizer::DecodeLocked(std::span<const int16_t> samples) {
    Recognition result;
    if (ps_start_utt(decoder_) < 0) {
        result.error = "pocketsphinx could not start an utterance";
        return result;
    }
    // The last argument marks the buffer as one complete utterance.
    int processed = ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, TRUE);
    // The utterance is ended even when processing failed, so the decoder can start the next one.
    int ended = ps_end_utt(decoder_);
    if (processed < 0 || ended < 0) {
        result.error = "pocketsphinx failed to decode " + std::to_string(samples.size()) + " samples";
        return result;
    }
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(decoder_, &score);
    // A null hypothesis counts as empty text and therefore kNoSpeech; so does a hypothesis of only
    // blanks once it is trimmed.
    result.text = Trim(hypothesis ? hypothesis : "");
    result.status = result.text.empty() ? Recognition::Status::kNoSpeech : Recognition::Status::kText;
    return result;
}

std::string PocketSphinxRecognizer::Describe() const {
    return "pocketsphinx " + model_.acoustic_model.string();
}

}  // namespace speech
