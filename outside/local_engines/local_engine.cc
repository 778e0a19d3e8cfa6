/*
 * Buffers one utterance of 16-bit audio per session and turns it into at most one recognition
 * result. Start checks the audio format, opens the decoder and reads the realtime and vadSwitch
 * flags. Recog either decodes a whole buffer at once or, in realtime mode, buffers pieces through
 * Feed and decodes when it is called with no audio. Feed runs a voice detector on each new piece
 * to report the end of speech. Decode trims the buffer to its voiced part, runs the decoder, and
 * resets the buffer, odd byte, detector and end flag for the next utterance; Cancel only raises a
 * flag that Decode reads.
 */
#include "outside/local_engines/local_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sdk/common/config_map.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace local_engine {

namespace {
constexpr const char* kTag = "kwo_asr_local";

// Heap copy that includes the terminating zero, so the text can be released with free along with
// the calloc'd item array; null when allocation fails.
char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
}  // namespace

int LocalEngine::Start(const KwoConfigMap& config, const std::string& model_folder,
                       const std::string& grammar) {
    const std::string* format = kwo::FindConfigValue(config, "audioformat");
    // A missing audioformat is accepted; a given one must equal pcm16k16bit in any letter case.
    if (format != nullptr && kwo::ToLowerAscii(*format) != "pcm16k16bit") {
        KWO_LOG(1, "[%s][%s] audioformat %s not supported", kTag, "LocalEngine::Start",
                format->c_str());
        return KWO_ERR_AUDIO_FORMAT;
    }
    std::string error;
    if (!decoder_.Open(model_folder, grammar, &error)) {
        KWO_LOG(1, "[%s][%s] %s", kTag, "LocalEngine::Start", error.c_str());
        // With a grammar the failure is reported as an invalid grammar, without one as a
        // recognizer failure.
        return grammar.empty() ? KWO_ERR_RECOGNIZER : KWO_ERR_GRAMMAR_INVALID;
    }
    start_config_ = config;
    realtime_ = kwo::ConfigIsYes(config, "realtime");
    const std::string* vad_switch = kwo::FindConfigValue(config, "vadSwitch");
    // VAD stays on unless vadSwitch is present and holds anything other than exactly "yes".
    vad_on_ = vad_switch == nullptr || *vad_switch == "yes";
    return KWO_SUCCESS;
}

int LocalEngine::Feed(const uint8_t* bytes, uint32_t length, const KwoConfigMap& config) {
    // Index of the first sample this call adds, used below to hand only the new audio to the
    // detector.
    const size_t first_new = samples_.size();
    uint32_t offset = 0;
    // A byte held from the previous call pairs with this call's first byte: 5 bytes then 3 bytes
    // give 2 samples and a held byte, then 2 more samples.
    if (has_odd_byte_) {
        uint8_t pair[2] = {odd_byte_, bytes[0]};
        int16_t sample;
        std::memcpy(&sample, pair, 2);
        samples_.push_back(sample);
        has_odd_byte_ = false;
        offset = 1;
    }
    const uint32_t whole = (length - offset) / 2;
    const size_t before = samples_.size();
    samples_.resize(before + whole);
    std::memcpy(samples_.data() + before, bytes + offset, whole * 2u);
    if ((length - offset) % 2 != 0) {
        has_odd_byte_ = true;
        odd_byte_ = bytes[length - 1];
    }
    // Outside realtime mode, with VAD off, or once the end of speech was seen, audio is only
    // buffered.
    if (!realtime_ || !vad_on_ || ended_) return KWO_SUCCESS;

    if (!vad_) {
        // The detector is created on the first realtime feed with that call's config; a failed
        // start drops it so that the next feed tries again.
        vad_ = std::make_unique<kwo::VadDetecter>();
        int rc = vad_->Start(config);
        if (rc != 0) {
            vad_.reset();
            return rc;
        }
    }
    kwo::VadReport report;
    const size_t fresh = samples_.size() - first_new;
    if (fresh == 0) return KWO_SUCCESS;
    int rc = vad_->AppendVoice(kwo::kVadFlagContinue, samples_.data() + first_new,
                               static_cast<uint32_t>(fresh * 2), &report);
    if (rc != 0) return rc;
    // End of speech and a full detector buffer both stop further detection until Decode clears
    // ended_.
    if (report.status == kwo::kVadEnd || report.status == kwo::kVadBufferFull) ended_ = true;
    // No voice in the piece is surfaced to the caller as an error code.
    if (report.status == kwo::kVadNoVoice) return KWO_ERR_NO_VOICE;
    return KWO_SUCCESS;
}

// The voiced part of `samples` with a short lead and a longer tail: the recognizer's
// feature normalization goes astray on long leading silence. Empty when there is no voice.
std::vector<int16_t> VoicedSpan(const std::vector<int16_t>& samples) {
    constexpr size_t kLead = 320;    // 20 ms
    constexpr size_t kTail = 4800;   // 300 ms
    kwo::VadDetecter vad;
    kwo::ConfigMap config{{"vadmode", "engine"}, {"vadhead", "0"}, {"vadtail", "0"},
                          {"maxseconds", "60"}};
    kwo::VadReport report;
    if (vad.Start(config) != 0 ||
        vad.AppendVoice(kwo::kVadFlagStart, samples.data(),
                        static_cast<uint32_t>(samples.size() * 2), &report) != 0 ||
        !vad.voiceBegun()) {
        return {};
    }
    const size_t start = static_cast<size_t>(vad.detector()->voiceStart());
    const size_t voiced = vad.TakeVoice().size();
    // Start and end are clamped to the buffer, e.g. voice starting at sample 100 keeps everything
    // from sample 0.
    const size_t begin = start > kLead ? start - kLead : 0;
    const size_t end = std::min(samples.size(), start + voiced + kTail);
    return std::vector<int16_t>(samples.begin() + begin, samples.begin() + end);
}

int LocalEngine::Decode(AsrRecogResult* result) {
    Hypothesis hypothesis;
    bool decoded = decoder_.Decode(VoicedSpan(samples_), cancel_, &hypothesis);
    // The session state is reset whether or not decoding succeeded, so the next Recog starts a
    // fresh utterance.
    samples_.clear();
    has_odd_byte_ = false;
    vad_.reset();
    ended_ = false;
    if (!decoded) {
        // exchange both reads and clears the flag, so a cancel affects only this one decode.
        if (cancel_.exchange(false)) return KWO_SUCCESS;  // cancelled: no result
        return KWO_ERR_RECOGNIZER;
    }
    // An empty hypothesis is a success with no items; Recog already set items to null and count to
    // 0.
    if (hypothesis.text.empty()) return KWO_SUCCESS;
    result->items = static_cast<AsrRecogResultItem*>(std::calloc(1, sizeof(AsrRecogResultItem)));
    if (result->items == nullptr) return KWO_ERR_NO_MEMORY;
    result->items[0].text = CopyText(hypothesis.text);
    if (result->items[0].text == nullptr) {
        std::free(result->items);
        result->items = nullptr;
        return KWO_ERR_NO_MEMORY;
    }
    result->items[0].score = hypothesis.score;
    result->count = 1;
    return KWO_SUCCESS;
}

int LocalEngine::Recog(const void* voice, uint32_t length, const KwoConfigMap& config,
                       AsrRecogResult* result) {
    result->items = nullptr;
    result->count = 0;
    // Any Cancel issued before this call is cleared here.
    cancel_ = false;
    const bool has_voice = voice != nullptr && length > 0;
    // Non-realtime: the given audio is the whole utterance, replacing anything buffered before.
    if (!realtime_) {
        if (!has_voice) return KWO_ERR_INVALID_ARG;
        samples_.clear();
        has_odd_byte_ = false;
        int rc = Feed(static_cast<const uint8_t*>(voice), length, config);
        if (rc != 0) return rc;
        return Decode(result);
    }
    // Realtime: each call with audio only buffers it and reports whether the end of speech was
    // seen.
    if (has_voice) {
        int rc = Feed(static_cast<const uint8_t*>(voice), length, config);
        if (rc != 0) return rc;
        return ended_ ? KWO_PROGRESS_END_OF_SPEECH : KWO_PROGRESS_CONTINUE;
    }
    if (samples_.empty()) {
        KWO_LOG(1, "[%s][%s] There is no voice data!", kTag, "LocalEngine::Recog");
        return KWO_ERR_INVALID_ARG;
    }
    // A realtime call with no audio asks for the result of what has been buffered.
    return Decode(result);
}

int LocalEngine::Cancel() {
    cancel_ = true;
    return KWO_SUCCESS;
}

}  // namespace local_engine
