#include "app/recognition/msc_dictation/speech_recognizer.h"

#include <glog/logging.h>

#include <cstring>
#include <new>
#include <thread>

namespace parlomo {
namespace {

// The session's end with the hint msc is told; the id is gone afterwards.
void EndSession(SpeechRecognizer* sr, const char* hint) {
    sr->msc->SessionEnd(sr->session_id, hint);
    sr->session_id = nullptr;
}

void NotifyResult(SpeechRecognizer* sr, const char* result) {
    if (result != nullptr && sr->notices.on_result)
        sr->notices.on_result(result, sr->recog_status == MSC_REC_STATUS_COMPLETE, sr->notices.user);
}

// The recognizer's lock is held by the callers of the functions below.

void EndOnError(SpeechRecognizer* sr, int code) {
    if (sr->audio_source == kSpeechFromMic) recorder_stop(sr->recorder);
    if (sr->session_id != nullptr) {
        if (sr->notices.on_speech_end) sr->notices.on_speech_end(code, sr->notices.user);
        EndSession(sr, "err");
    }
    sr->state.store(0);
}

void EndOnSpeechEnd(SpeechRecognizer* sr) {
    if (sr->audio_source == kSpeechFromMic) recorder_stop(sr->recorder);
    while (sr->session_id != nullptr && sr->recog_status != MSC_REC_STATUS_COMPLETE) {
        int error = 0;
        const char* result = sr->msc->GetResult(sr->session_id, &sr->recog_status, 0, &error);
        // A fetch that fails would fail again: waiting for a complete result then never ends.
        if (error != MSC_SUCCESS) {
            LOG(WARNING) << "QISRGetResult failed! error code: " << error;
            EndOnError(sr, error);
            return;
        }
        NotifyResult(sr, result);
        std::this_thread::sleep_for(kResultFetchInterval);
    }
    if (sr->session_id != nullptr) {
        if (sr->notices.on_speech_end) sr->notices.on_speech_end(0, sr->notices.user);
        EndSession(sr, "VAD Normal");
    }
    sr->state.store(0);
}

// One result fetch: a text goes to the result notice; a failure ends the recognition and is
// returned.
int FetchResult(SpeechRecognizer* sr) {
    int error = 0;
    const char* result = sr->msc->GetResult(sr->session_id, &sr->recog_status, 0, &error);
    if (error != MSC_SUCCESS) {
        LOG(WARNING) << "QISRGetResult failed! error code: " << error;
        EndOnError(sr, error);
        return error;
    }
    NotifyResult(sr, result);
    return 0;
}

int WriteAudio(SpeechRecognizer* sr, const char* data, unsigned int length) {
    if (data == nullptr || length == 0) return 0;
    int rc = sr->msc->AudioWrite(sr->session_id, data, length, sr->audio_status, &sr->endpoint_status,
                                 &sr->recog_status);
    if (rc != MSC_SUCCESS) {
        EndOnError(sr, rc);
        return rc;
    }
    sr->audio_status = MSC_AUDIO_SAMPLE_CONTINUE;
    if (sr->recog_status == MSC_REC_STATUS_SUCCESS) {
        if (int error = FetchResult(sr)) return error;
    }
    if (sr->endpoint_status == MSC_EP_AFTER_SPEECH) EndOnSpeechEnd(sr);
    return 0;
}

// The recorder's data callback, on its message thread. Buffers that come back after the
// session ended (an error, the end of speech) have nowhere to go.
void WriteHook(const char* data, std::uint32_t length, void* user) {
    auto* sr = static_cast<SpeechRecognizer*>(user);
    if (data == nullptr || length == 0 || sr == nullptr) return;
    std::lock_guard guard(sr->lock);
    if (sr->session_id == nullptr || sr->endpoint_status >= MSC_EP_AFTER_SPEECH) return;
    int rc = WriteAudio(sr, data, length);
    if (rc != 0) EndOnError(sr, rc);
}

void FreeRecorder(SpeechRecognizer* sr) {
    if (sr->recorder == nullptr) return;
    if (!recorder_is_stopped(sr->recorder)) recorder_stop(sr->recorder);
    recorder_close(sr->recorder);
    recorder_destroy(sr->recorder);
    sr->recorder = nullptr;
}

}  // namespace

int sr_init(SpeechRecognizer* sr, const char* session_parameters, int audio_source, int device_id,
            const SpeechRecNotices& notices, MscCalls* msc, WaveInSystem* wave_in) {
    if (sr == nullptr || msc == nullptr) return -3;
    if (audio_source == kSpeechFromMic && recorder_device_count(wave_in) == 0) return -1;
    if (session_parameters == nullptr) session_parameters = kDefaultSessionParameters;

    std::lock_guard guard(sr->lock);
    sr->audio_source = audio_source;
    sr->notices = {};
    sr->session_id = nullptr;
    sr->endpoint_status = 0;
    sr->recog_status = 0;
    sr->audio_status = MSC_AUDIO_SAMPLE_FIRST;
    sr->recorder = nullptr;
    sr->state.store(0);
    sr->msc = msc;

    std::size_t size = std::strlen(session_parameters) + 1;
    sr->session_parameters.reset(new (std::nothrow) char[size]);
    if (!sr->session_parameters) {
        LOG(WARNING) << "mem alloc failed ";
        return -2;
    }
    std::memcpy(sr->session_parameters.get(), session_parameters, size);
    sr->notices = notices;

    if (audio_source == kSpeechFromMic) {
        int rc = recorder_create(&sr->recorder, wave_in, WriteHook, sr);
        if (rc != 0) {
            LOG(WARNING) << "create recorder failed:  " << rc;
        } else {
            const WaveFormat format{16000, 1, 16};
            rc = recorder_open(sr->recorder, device_id, &format);
            if (rc != 0) LOG(WARNING) << "recorder open failed: " << rc;
        }
        if (rc != 0) {
            recorder_destroy(sr->recorder);
            sr->recorder = nullptr;
            sr->session_parameters.reset();
            sr->notices = {};
            return -4;
        }
    }
    return 0;
}

int sr_start_listening(SpeechRecognizer* sr) {
    if (sr == nullptr) return -3;
    {
        std::lock_guard guard(sr->lock);
        if (sr->state.load() >= 1) {
            LOG(INFO) << "already STARTED. ";
            return -5;
        }
        int error = 0;
        const char* session = sr->msc->SessionBegin(nullptr, sr->session_parameters.get(), &error);
        if (error != MSC_SUCCESS) {
            LOG(WARNING) << "QISRSessionBegin failed! error code: " << error;
            return error;
        }
        sr->session_id = session;
        sr->endpoint_status = 0;
        sr->recog_status = 0;
        sr->audio_status = MSC_AUDIO_SAMPLE_FIRST;
        if (sr->audio_source == kSpeechFromMic) {
            int rc = recorder_start(sr->recorder);
            if (rc != 0) {
                LOG(WARNING) << "start record failed: " << rc;
                EndSession(sr, "start record fail");
                return -4;
            }
        }
        sr->state.store(1);
    }
    if (sr->notices.on_speech_begin) sr->notices.on_speech_begin(sr->notices.user);
    return 0;
}

int sr_write_audio(SpeechRecognizer* sr, const char* data, unsigned int length) {
    if (sr == nullptr) return -3;
    std::lock_guard guard(sr->lock);
    return WriteAudio(sr, data, length);
}

int sr_stop_listening(SpeechRecognizer* sr) {
    if (sr == nullptr) return -3;
    if (sr->state.load() == 0) {
        LOG(INFO) << "Not started or already stopped. ";
        return 0;
    }
    if (sr->audio_source == kSpeechFromMic) {
        if (recorder_stop(sr->recorder) != 0) {
            LOG(WARNING) << "Stop failed! ";
            return -4;
        }
        // Every buffer handed back is written to the session first (without the lock held:
        // the writes need it), so the last audio reaches msc before the last sample mark.
        if (recorder_wait_stopped(sr->recorder, kRecorderStopLimit) == 0) {
            LOG(WARNING) << "Stop failed! the recorder kept its buffers for " << kRecorderStopLimit.count() << " ms";
            return -4;
        }
    }
    std::lock_guard guard(sr->lock);
    // The end of speech or an error may have ended the session while the buffers came back;
    // its result and notices went out then.
    if (sr->state.load() == 0 || sr->session_id == nullptr) {
        sr->state.store(0);
        LOG(INFO) << "Not started or already stopped. ";
        return 0;
    }
    sr->state.store(0);
    int rc = sr->msc->AudioWrite(sr->session_id, nullptr, 0, MSC_AUDIO_SAMPLE_LAST, &sr->endpoint_status,
                                 &sr->recog_status);
    if (rc != MSC_SUCCESS) {
        LOG(WARNING) << "write LAST_SAMPLE failed: " << rc;
        EndSession(sr, "write err");
        return rc;
    }
    while (sr->recog_status != MSC_REC_STATUS_COMPLETE) {
        if (int error = FetchResult(sr)) return error;
        std::this_thread::sleep_for(kResultFetchInterval);
    }
    EndSession(sr, "normal");
    return 0;
}

void sr_release(SpeechRecognizer* sr) {
    if (sr == nullptr) return;
    // Closing the recorder ends its message thread, which takes the lock for each buffer.
    FreeRecorder(sr);
    std::lock_guard guard(sr->lock);
    sr->session_parameters.reset();
}

}  // namespace parlomo
