/*
 * Builds a speech detector from a configuration map and turns its per-call findings into one
 * status per AppendVoice call. Start picks the sample rate from audioformat and the detector from
 * vadmode, then reads the timing options and resets the per-detection state. Each AppendVoice
 * either keeps a final status already reached or feeds the samples and ranks what the detector
 * found. Once voice has begun and the detection has finished, the gathered voice is handed out in
 * the report. Start must succeed before AppendVoice, and calling Start again replaces the
 * detector.
 */
#include "sdk/common/vad_detecter.h"

#include "sdk/common/detect_wav_energy.h"
#include "sdk/common/detect_wav_ispeak_vad.h"
#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_errors.h"

namespace kwo {

namespace {
// Falls back when the key is missing or its value does not parse as an integer; for example, with
// no vadtail key the tail is 500.
int IntOption(const ConfigMap& config, const char* key, int fallback) {
    const std::string* value = FindConfigValue(config, key);
    int number = 0;
    return value != nullptr && ParseConfigInt(*value, &number) ? number : fallback;
}
}  // namespace

int VadDetecter::Start(const ConfigMap& config) {
    DetectWavParams params;
    const std::string* format = FindConfigValue(config, "audioformat");
    // Only the format is lower-cased, so PCM8K16BIT is accepted; the vadmode value is compared
    // exactly as given.
    std::string lower = format != nullptr ? ToLowerAscii(*format) : "pcm16k16bit";
    if (lower == "pcm16k16bit") {
        params.sample_rate = 16000;
    } else if (lower == "pcm8k16bit") {
        params.sample_rate = 8000;
    } else {
        KWO_LOG(kLogError, "[%s][%s] audioformat:%s", kTagCommon, "VadDetecter::Start",
                lower.c_str());
        // This check runs before Stop, so a bad audioformat leaves any previous detector in place.
        return KWO_ERR_AUDIO_FORMAT;
    }
    params.vad_tail_ms = IntOption(config, "vadtail", 500);
    params.vad_head_ms = IntOption(config, "vadhead", 300);
    params.threshold = IntOption(config, "vadThreshold", 10);
    params.max_seconds = IntOption(config, "maxseconds", 30);

    // A bad vadmode is rejected after this point, so it leaves the detecter stopped.
    Stop();
    const std::string* mode = FindConfigValue(config, "vadmode");
    if (mode == nullptr || *mode == "engine") {
        detector_ = std::make_unique<DetectWaviSpeakVad>();
    } else if (*mode == "energy") {
        detector_ = std::make_unique<DetectWavEnergy>();
    } else {
        KWO_LOG(kLogError, "[%s][%s] vadmode:%s", kTagCommon, "VadDetecter::Start",
                mode->c_str());
        return KWO_ERR_AUDIO_FORMAT;
    }
    if (detector_->init(params) != 0) {
        // Stop has already cleared started_, so after a failed init every AppendVoice answers
        // KWO_ERR_VAD_NOT_STARTED.
        detector_.reset();
        return -1;
    }
    started_ = true;
    // Without this reset, a restarted detecter would keep the previous detection's final status
    // and return it for every call.
    voice_begun_ = finished_ = buffer_full_ = false;
    last_status_ = kVadContinue;
    voice_.clear();
    return KWO_SUCCESS;
}

void VadDetecter::Stop() {
    if (detector_) detector_->release();
    detector_.reset();
    voice_.clear();
    started_ = false;
}

// Without a detector this returns an empty vector rather than stale samples.
const std::vector<int16_t>& VadDetecter::TakeVoice() {
    if (detector_) {
        detector_->takeVoice(&voice_);
    } else {
        voice_.clear();
    }
    return voice_;
}

int VadDetecter::AppendVoice(int flag, const void* data, uint32_t bytes, VadReport* report) {
    constexpr const char* kMethod = "VadDetecter::AppendVoice";
    if (!started_) {
        if (flag != kVadFlagStart) {
            KWO_LOG(kLogWarning, "[%s][%s] voice eFlag not valid:%d", kTagCommon, kMethod, flag);
        }
        return KWO_ERR_VAD_NOT_STARTED;
    }
    int status = kVadContinue;
    // Statuses 2, 4 and 5 stay latched. Status 1 does not: a later call with audio goes back to
    // detecting.
    if (last_status_ == kVadBufferFull || last_status_ == kVadEnd ||
        last_status_ == kVadNoVoice) {
        // A finished detection keeps its answer, whatever comes after it.
        KWO_LOG(kLogWarning, "[%s][%s] no Append Voice Continue:%d", kTagCommon, kMethod,
                last_status_);
        status = last_status_;
    } else if (data == nullptr || bytes == 0) {
        status = kVadEndByCaller;
    } else if (detector_->wouldOverflow(bytes)) {
        KWO_LOG(kLogInfo, "[%s][%s] voice check buff has full!\n", kTagCommon, kMethod);
        status = kVadBufferFull;
    } else {
        // An odd last byte is dropped by bytes / 2. A detector error is returned without touching
        // the report or last_status_.
        int rc = detector_->appendAndDetect(static_cast<const int16_t*>(data), bytes / 2);
        if (rc != 0) return rc;
        // The order sets precedence: buffer full beats everything, and an end beats a begin found
        // in the same call.
        if (detector_->bufferFull()) {
            status = kVadBufferFull;
        } else if (detector_->endFound() && !voice_begun_) {
            // Begin and end found in one call: the end is what the caller must act on.
            voice_begun_ = true;
            status = kVadEnd;
        } else if (detector_->voiceBegun() && !voice_begun_) {
            voice_begun_ = true;
            KWO_LOG(kLogInfo, "[%s][%s] voice check find begin!", kTagCommon, kMethod);
            status = kVadBegin;
        } else if (detector_->endFound()) {
            KWO_LOG(kLogInfo, "[%s][%s] voice check find end!", kTagCommon, kMethod);
            status = kVadEnd;
        } else if (detector_->noVoice()) {
            KWO_LOG(kLogInfo, "[%s][%s] voice check no voice input!", kTagCommon, kMethod);
            status = kVadNoVoice;
        }
    }
    // Flag 2 turns 0 or 3 into 1, and leaves 2, 4 and 5 alone. For example, a begin found on the
    // flag-2 call is reported as 1, not 3.
    if (flag == kVadFlagEnd && status != kVadBufferFull && status != kVadEnd &&
        status != kVadNoVoice) {
        status = kVadEndByCaller;
    }
    if (status == kVadEndByCaller || status == kVadBufferFull || status == kVadEnd ||
        status == kVadNoVoice) {
        finished_ = true;
    }
    last_status_ = status;
    report->status = status;
    report->voice = nullptr;
    report->voice_bytes = 0;
    // Once voice has begun and the detection has finished, this runs on every later call. An empty
    // take leaves voice null.
    if (voice_begun_ && finished_) {
        TakeVoice();
        if (!voice_.empty()) {
            report->voice = voice_.data();
            report->voice_bytes = static_cast<uint32_t>(voice_.size() * sizeof(int16_t));
        }
    }
    return KWO_SUCCESS;
}

}  // namespace kwo
