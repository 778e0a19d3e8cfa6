/*
 * Runs each 20 ms frame of appended PCM through a Speex encoder with voice detection on, and
 * counts the frame as voice when the encoder's relative quality reaches the level. Those per-frame
 * decisions are joined into one voiced stretch, whose samples are gathered from a history of all
 * audio since reset. reset opens a fresh encoder, and init fails when none could be opened. Until
 * a later reset succeeds, detectStep returns -1.
 */
#include "sdk/common/detect_wav_ispeak_vad.h"

#include <speex/speex.h>

#include <algorithm>

#include "sdk/common/vu_log.h"

namespace kwo {

namespace {
constexpr const char* kMethod = "VADHandler";
}

DetectWaviSpeakVad::~DetectWaviSpeakVad() { closeEncoder(); }

int DetectWaviSpeakVad::setLevel(float level) {
    // Written this way so that NaN fails too, since every comparison with it is false.
    if (!(level >= 0.0f && level <= 10.0f)) return -1;
    level_ = level;
    return 0;
}

bool DetectWaviSpeakVad::openEncoder() {
    closeEncoder();
    // Wideband is used only at 16000 Hz; any other rate takes narrowband.
    const bool wide = params_.sample_rate == 16000;
    encoder_ = speex_encoder_init(wide ? &speex_wb_mode : &speex_nb_mode);
    if (encoder_ == nullptr) return false;
    int on = 1, off = 0, quality = 8;
    speex_encoder_ctl(encoder_, SPEEX_SET_VAD, &on);
    speex_encoder_ctl(encoder_, SPEEX_SET_VBR, &off);
    speex_encoder_ctl(encoder_, SPEEX_SET_QUALITY, &quality);
    if (wide) {
        int complexity = 3, high_mode = 3, low_mode = 6;
        speex_encoder_ctl(encoder_, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(encoder_, SPEEX_SET_HIGH_MODE, &high_mode);
        speex_encoder_ctl(encoder_, SPEEX_SET_LOW_MODE, &low_mode);
    } else {
        int complexity = 1;
        speex_encoder_ctl(encoder_, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(encoder_, SPEEX_SET_HIGHPASS, &on);
    }
    speex_encoder_ctl(encoder_, SPEEX_GET_FRAME_SIZE, &frame_samples_);
    auto* bits = new SpeexBits;
    speex_bits_init(bits);
    bits_ = bits;
    // The encoder's frame size fixes how many samples each decision consumes. On a false result
    // the encoder is still open, and reset closes it.
    return frame_samples_ > 0;
}

void DetectWaviSpeakVad::closeEncoder() {
    if (bits_ != nullptr) {
        auto* bits = static_cast<SpeexBits*>(bits_);
        speex_bits_destroy(bits);
        delete bits;
        bits_ = nullptr;
    }
    if (encoder_ != nullptr) {
        speex_encoder_destroy(encoder_);
        encoder_ = nullptr;
    }
}

int DetectWaviSpeakVad::init(const DetectWavParams& params) {
    KWO_LOG(kLogTrace, "[%s][%s] VADHandler::Init(%d, %d, %d, %d) Enter\n", kTagCommon, kMethod,
            params.sample_rate, params.vad_head_ms, params.vad_tail_ms, params.max_seconds);
    if (DetectWav::init(params) != 0) {
        KWO_LOG(kLogError, "[%s][%s] VADHandler::Init iSpeakVAD_Init return %d\n", kTagCommon,
                kMethod, -1);
        return -1;
    }
    if (setLevel(level_) != 0) return -1;
    reset();
    if (encoder_ == nullptr) {
        KWO_LOG(kLogError, "[%s][%s] VADHandler::Reset() open session failed.\n", kTagCommon,
                kMethod);
        return -1;
    }
    return 0;
}

void DetectWaviSpeakVad::reset() {
    DetectWav::reset();
    // A fresh encoder: its voice decision adapts to the audio and must not carry over.
    if (!openEncoder()) {
        KWO_LOG(kLogWarning, "[%s][%s] vad_handelr_ Reset Failed.", kTagCommon, kMethod);
        closeEncoder();
    }
    history_.clear();
    in_voice_ = false;
    segment_start_ = last_voiced_end_ = handed_until_ = unvoiced_run_ = 0;
}

void DetectWaviSpeakVad::release() { closeEncoder(); }

bool DetectWaviSpeakVad::frameIsVoice(const int16_t* frame) {
    auto* bits = static_cast<SpeexBits*>(bits_);
    speex_bits_reset(bits);
    // The encoder takes a non-const frame but does not change it.
    speex_encode_int(encoder_, const_cast<spx_int16_t*>(frame), bits);
    float quality = 0.0f;
    speex_encoder_ctl(encoder_, SPEEX_GET_RELATIVE_QUALITY, &quality);
    // At the default level 3, a relative quality of 2.9 counts as silence and 3.0 as voice.
    return quality >= level_;
}

void DetectWaviSpeakVad::onFrame(int64_t position, bool voice) {
    const int64_t rate = params_.sample_rate;
    // The tail is in samples, so 500 ms at 16000 Hz is 8000. It sets both the reach-back at voice
    // onset and the silence needed to end the voice.
    const int64_t tail = params_.vad_tail_ms * rate / 1000;
    const int64_t frame_end = position + frame_samples_;
    KWO_LOG(kLogTrace, "[%s][%s] iSpeakVADResult:(%d/%d) stauts:%d pos:%d", kTagCommon, kMethod,
            static_cast<int>(position / frame_samples_), frame_samples_, voice ? 1 : 0,
            static_cast<int>(position));
    if (voice) {
        if (!in_voice_) {
            in_voice_ = true;
            // Reach back by up to the tail time, but not into the previous segment.
            segment_start_ = std::max<int64_t>({position - tail, handed_until_, 0});
            handed_until_ = segment_start_;
            if (!voice_begun_) {
                voice_begun_ = true;
                voice_start_ = segment_start_;
            }
            KWO_LOG(kLogTrace, "[%s][%s] VadSegment nStart:%d nEnd:%d isVoice:%d isBegin:%d isEnd:%d",
                    kTagCommon, kMethod, static_cast<int>(segment_start_),
                    static_cast<int>(frame_end), 1, 1, 0);
        } else if (frame_end - segment_start_ > static_cast<int64_t>(params_.max_seconds) * rate) {
            // An over-long stretch starts a new segment with its own begin mark.
            segment_start_ = position;
        }
        last_voiced_end_ = frame_end;
        unvoiced_run_ = 0;
        // history_ holds every frame since reset, indexed by position. This call therefore hands
        // over everything not yet gathered, including unvoiced frames inside the stretch. Unvoiced
        // frames after the last voiced one are gathered only if voice returns.
        gather(history_.data() + handed_until_, static_cast<size_t>(frame_end - handed_until_));
        handed_until_ = frame_end;
        return;
    }
    if (in_voice_) {
        unvoiced_run_ += frame_samples_;
        // With 320-sample frames and an 8000-sample tail, the 25th unvoiced frame ends the voice.
        // The end mark is the end of the last voiced frame, not the current position. A zero tail
        // never ends the voice this way.
        if (params_.vad_tail_ms != 0 && unvoiced_run_ >= tail) {
            in_voice_ = false;
            end_found_ = true;
            voice_end_ = last_voiced_end_;
            KWO_LOG(kLogTrace, "[%s][%s] VadSegment nStart:%d nEnd:%d isVoice:%d isBegin:%d isEnd:%d",
                    kTagCommon, kMethod, static_cast<int>(segment_start_),
                    static_cast<int>(last_voiced_end_), 1, 0, 1);
        }
    } else if (!voice_begun_ && params_.vad_head_ms != 0 &&
               frame_end * 1000 > static_cast<int64_t>(params_.vad_head_ms) * rate) {
        // The head is measured from reset, not from a silence count. 300 ms at 16000 Hz is 4800
        // samples, so the 16th silent frame, ending at 5120, reports no voice.
        no_voice_ = true;
    }
}

int DetectWaviSpeakVad::detectStep() {
    if (encoder_ == nullptr) return -1;
    size_t offset = 0;
    while (!end_found_ && !no_voice_ &&
           input_.size() - offset >= static_cast<size_t>(frame_samples_)) {
        const int16_t* frame = input_.data() + offset;
        // The frame enters the history before onFrame is called, so the gather there can reach the
        // end of this frame.
        history_.insert(history_.end(), frame, frame + frame_samples_);
        onFrame(consumed_, frameIsVoice(frame));
        consumed_ += frame_samples_;
        offset += frame_samples_;
    }
    input_.erase(input_.begin(), input_.begin() + offset);
    return 0;
}

}  // namespace kwo
