/*
 * Runs one dictation. Write appends 16-bit audio up to a fixed length, feeds it to an endpoint
 * detector, and closes input at the end of speech or on the last chunk. Closing input starts a
 * worker thread that obtains the recognizer, resamples to the recognition rate when needed,
 * recognizes, and encodes the text. The phase moves from listening to recognizing to ready, and to
 * fetched once GetResult hands out the text. Members shared with the worker are accessed under
 * mutex_, except audio_, which is frozen before the worker starts; the destructor joins the
 * worker.
 */
#include "outside/msc/dictation_session.h"

#include <glog/logging.h>

#include <cstring>
#include <system_error>

#include "outside/msc/include/msc_api.h"
#include "outside/msc/result_text.h"
#include "outside/speech_recognizer/resample.h"

namespace msc {

DictationSession::DictationSession(std::string id, const SessionSettings& settings, RecognizerSource recognizer)
    : id_(std::move(id)),
      settings_(settings),
      recognizer_(std::move(recognizer)),
      limit_samples_(static_cast<size_t>(settings.sample_rate) * kSessionAudioLimitMs / 1000),
      detector_(settings.sample_rate, settings.vad_bos_ms, settings.vad_eos_ms) {
    // Allocated up front so that writes on the audio thread only copy.
    audio_.reserve(limit_samples_);
}

DictationSession::~DictationSession() {
    // The worker uses `this`, so the session must not go away until the worker has finished.
    if (worker_.joinable()) worker_.join();
}

int DictationSession::Write(const void* data, unsigned int bytes, int audio_status, int* endpoint_status,
                            int* recog_status) {
    std::lock_guard lock(mutex_);
    // Once the session has expired, every later write fails the same way.
    if (expired_) return MSC_ERROR_SESSION_EXPIRED;
    if (audio_status != MSC_AUDIO_SAMPLE_FIRST && audio_status != MSC_AUDIO_SAMPLE_CONTINUE &&
        audio_status != MSC_AUDIO_SAMPLE_LAST)
        return MSC_ERROR_INVALID_ARGUMENT;
    // Any chunk after the last one is rejected; an empty chunk may still carry the last status.
    if ((bytes > 0 && data == nullptr) || last_written_) return MSC_ERROR_INVALID_ARGUMENT;

    // After input closes, further audio is dropped, but the last-chunk handling and status outputs
    // below still apply.
    if (phase_ == Phase::kListening && bytes > 0) {
        // The held byte is counted too, e.g. 5 new bytes plus one held byte give 3 whole samples.
        const size_t whole = (bytes + (odd_byte_ ? 1 : 0)) / 2;
        // Exceeding the cap expires the session without storing any of this chunk.
        if (audio_.size() + whole > limit_samples_) {
            expired_ = true;
            return MSC_ERROR_SESSION_EXPIRED;
        }
        const auto* in = static_cast<const uint8_t*>(data);
        const size_t before = audio_.size();
        size_t at = 0;
        if (odd_byte_) {
            const uint8_t pair[2] = {*odd_byte_, in[0]};
            int16_t sample;
            std::memcpy(&sample, pair, 2);
            audio_.push_back(sample);
            odd_byte_.reset();
            at = 1;
        }
        const size_t copied = (bytes - at) / 2;
        audio_.resize(audio_.size() + copied);
        std::memcpy(audio_.data() + audio_.size() - copied, in + at, copied * 2);
        at += copied * 2;
        // An odd trailing byte is held until the next write.
        if (at < bytes) odd_byte_ = in[at];

        const std::span<const int16_t> fresh(audio_.data() + before, audio_.size() - before);
        // Only the samples added by this write go to the detector, which returns how many of them
        // belong to the utterance.
        const size_t taken = detector_.Feed(fresh);
        if (detector_.endpoint() == Endpoint::kAfterSpeech) {
            // Audio after the end belongs to no utterance.
            audio_.resize(before + taken);
            CloseInputLocked();
        }
    }
    if (audio_status == MSC_AUDIO_SAMPLE_LAST) {
        last_written_ = true;
        // The last chunk closes input even without an endpoint; CloseInputLocked then decides
        // based on whether speech was heard.
        if (phase_ == Phase::kListening) CloseInputLocked();
    }
    *endpoint_status = EndpointStatusLocked();
    *recog_status = RecogStatusLocked();
    return MSC_SUCCESS;
}

void DictationSession::CloseInputLocked() {
    // With no speech, no worker is started and the result is an immediate no-speech error.
    if (!detector_.heard_speech()) {
        outcome_.error = MSC_ERROR_NO_SPEECH;
        phase_ = Phase::kReady;
        return;
    }
    phase_ = Phase::kRecognizing;
    try {
        // audio_ is not written again, so the worker reads it without the lock.
        worker_ = std::thread([this] { Recognize(); });
    } catch (const std::system_error& failure) {
        LOG(ERROR) << "msc session " << id_ << ": no thread to recognize on: " << failure.what();
        // If no thread can be started, the session becomes ready with a recognition error.
        outcome_.error = MSC_ERROR_RECOGNITION_FAILED;
        phase_ = Phase::kReady;
    }
}

void DictationSession::Recognize() {
    Outcome outcome;
    std::string error;
    std::shared_ptr<speech::Recognizer> recognizer = recognizer_(&error);
    if (!recognizer) {
        LOG(WARNING) << "msc session " << id_ << ": the recognizer is not available: " << error;
        // An unavailable recognizer is reported with the network-timeout code.
        outcome.error = MSC_ERROR_NET_TIMEOUT;
    } else {
        std::vector<int16_t> resampled;
        std::span<const int16_t> samples(audio_);
        if (settings_.sample_rate != speech::kRecognitionRate) {
            if (!speech::Resample(audio_, settings_.sample_rate, speech::kRecognitionRate, &resampled, &error)) {
                LOG(WARNING) << "msc session " << id_ << ": resampling failed: " << error;
                outcome.error = MSC_ERROR_RECOGNITION_FAILED;
            }
            // When resampling fails, the error set above keeps recognition from running below.
            samples = resampled;
        }
        if (outcome.error == 0) {
            const speech::Recognition heard = recognizer->Recognize(samples);
            if (heard.status == speech::Recognition::Status::kFailed) {
                LOG(WARNING) << "msc session " << id_ << ": recognition failed: " << heard.error;
                outcome.error = MSC_ERROR_RECOGNITION_FAILED;
            } else if (heard.status == speech::Recognition::Status::kNoSpeech || heard.text.empty()) {
                outcome.error = MSC_ERROR_NO_SPEECH;
            } else if (!EncodeResultText(heard.text, settings_.encoding, &outcome.text, &error)) {
                LOG(WARNING) << "msc session " << id_ << ": " << error;
                outcome.error = MSC_ERROR_RECOGNITION_FAILED;
            }
        }
    }
    // The outcome is built without the lock and published together with the phase change, then any
    // waiters are woken.
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    phase_ = Phase::kReady;
    outcome_ready_.notify_all();
}

const char* DictationSession::GetResult(int* recog_status, int wait_ms, int* error_code) {
    std::unique_lock lock(mutex_);
    *error_code = MSC_SUCCESS;
    if (expired_) {
        *recog_status = MSC_REC_STATUS_COMPLETE;
        *error_code = MSC_ERROR_SESSION_EXPIRED;
        return nullptr;
    }
    if (wait_ms > 0 && phase_ == Phase::kRecognizing)
        outcome_ready_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return phase_ != Phase::kRecognizing; });
    *recog_status = phase_ == Phase::kListening || phase_ == Phase::kRecognizing ? MSC_REC_STATUS_INCOMPLETE
                                                                                 : MSC_REC_STATUS_COMPLETE;
    // Returns null while still listening or recognizing, and after the text has been fetched.
    if (phase_ != Phase::kReady) return nullptr;
    if (outcome_.error != 0) {
        // The error stays: asking again gives it again.
        *error_code = outcome_.error;
        return nullptr;
    }
    // The text is moved out once; later calls see the fetched phase and get null with a complete
    // status and no error.
    fetched_ = std::move(outcome_.text);
    phase_ = Phase::kFetched;
    return fetched_.c_str();
}

int DictationSession::EndpointStatusLocked() const {
    switch (detector_.endpoint()) {
        case Endpoint::kLookingForSpeech:
            return MSC_EP_LOOKING_FOR_SPEECH;
        case Endpoint::kInSpeech:
            return MSC_EP_IN_SPEECH;
        case Endpoint::kAfterSpeech:
            break;
    }
    return MSC_EP_AFTER_SPEECH;
}

int DictationSession::RecogStatusLocked() const {
    switch (phase_) {
        case Phase::kListening:
        case Phase::kRecognizing:
            return MSC_REC_STATUS_INCOMPLETE;
        case Phase::kReady:
            // Ready maps to success even when the outcome holds an error; GetResult is where that
            // error is reported.
            return MSC_REC_STATUS_SUCCESS;
        case Phase::kFetched:
            break;
    }
    // Reached only for the fetched phase, the one case the switch leaves.
    return MSC_REC_STATUS_COMPLETE;
}

}  // namespace msc
