// The real-time half of AsrCloudEngine: the caller's audio calls, the worker that sends the
// queued audio in pieces, and the replies arriving on the transfer thread.
#include <string_view>
#include <vector>

#include "sdk/cloud_recog/asr_cloud_engine.h"
#include "sdk/cloud_recog/cloud_key_table.h"
#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/cloud_recog/request_headers.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

// The most audio one real-time call may hand over, checked besides the maxseconds limit.
constexpr uint32_t kMaxPieceBytes = 327680;
// How long a fetch outside continuous mode waits for the reply event.
constexpr int kFinalWaitMs = 12000;
// Continuous mode checks every 100 ms for up to 120 rounds, about the same 12 seconds.
constexpr int kContinuousRounds = 120;
// Every queued piece, the end mark, the utterance's end and the stop set the worker's event,
// so the worker sleeps until one of them instead of polling the queue: with hundreds of
// sessions open, polling and short wake-ups alone would keep the cores busy. The bound only
// guards against a signal this file forgets to give.
constexpr int kWorkerWaitMs = 1000;

std::string Value(const ConfigMap& map, std::string_view key, const std::string& fallback) {
    const std::string* value = FindConfigValue(map, key);
    return value != nullptr ? *value : fallback;
}

}  // namespace

// The first error stays until RealTimeRecogBegin clears it for the next utterance.
void AsrCloudEngine::RecordAsyncError(int code) {
    std::lock_guard<std::mutex> lock(async_mutex_);
    if (async_error_ == 0) async_error_ = code;
}

int AsrCloudEngine::AsyncError() {
    std::lock_guard<std::mutex> lock(async_mutex_);
    return async_error_;
}

// The task mutex is held for the whole call; only GetResult lets go of it while it waits.
int AsrCloudEngine::RecogVoiceRealTime(const char* voice, uint32_t length, ConfigMap& map,
                                       AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrCloudEngine::RecogVoiceRealTime";
    std::unique_lock<std::recursive_mutex> lock(task_mutex_);
    ApplyDomainRule(map);
    // A call without audio fetches the result of the open utterance, and is refused when none is
    // open.
    if (voice == nullptr || length == 0) {
        if (!utterance_open_) {
            KWO_LOG(1, "[%s][%s] There is no voice data!", kTagCloud, kMethod);
            return KWO_ERR_INVALID_ARG;
        }
        return GetResult(map, result, lock);
    }
    // Audio after the end of speech was found, but before any fetch, cancels that utterance; a new
    // one begins below.
    if (utterance_open_ && end_found_) {
        KWO_LOG(2, "[%s][%s] not get result but recog again", kTagCloud, kMethod);
        CancelTask();
    }
    if (!utterance_open_) RealTimeRecogBegin(map);
    return ProcessRealTimeTask(voice, length, map);
}

// Runs under task_mutex_ with no utterance open, so the worker is not sending and the utterance
// fields can be rewritten.
void AsrCloudEngine::RealTimeRecogBegin(const ConfigMap& map) {
    response_->Clear();
    {
        std::lock_guard<std::mutex> lock(async_mutex_);
        async_error_ = 0;
    }
    reply_event_.Reset();
    utterance_map_ = map;
    utterance_identify_ = Identify(map);
    // The system's header values do not change within an utterance; its pieces share them.
    CommonHeaderValues header_values;
    // A failure to read the header values is kept here and reported when the first piece would be
    // sent.
    utterance_headers_rc_ = ReadCommonHeaderValues(appkey_, &header_values);
    utterance_headers_.Reset(header_values, calltype_);
    utterance_url_ = Value(map, "requesturl", "") + "/recognise";
    utterance_task_base_ = TaskConfigBase(map, static_cast<int>(recog_mode_));
    utterance_context_ = dialog_context_;
    vad_on_ = Value(map, "vadswitch", "no") == "yes" &&
              IsPcm16Bit(Value(map, "audioformat", "pcm16k16bit"));
    // The transfer timeout is 8 unless nettimeout gives another value.
    int timeout = 8;
    if (const std::string* text = FindConfigValue(map, "nettimeout")) ParseConfigInt(*text, &timeout);
    realtime_http_->SetTimeout(timeout);
    queue_.Clear();
    // Reset so the utterance's piece numbers start again at 1.
    request_counter_ = 0;
    encoder_.SetUp(map);
    if (vad_on_) {
        int rc = vad_.Start(map);
        if (rc != 0) {
            KWO_LOG(2, "[%s][%s] voice detector start return:%d", kTagCloud,
                    "AsrCloudEngine::RealTimeRecogBegin", rc);
            // A detector that fails to start does not stop the utterance; its audio is then sent
            // whole.
            vad_on_ = false;
        }
    }
    vad_first_ = true;
    end_found_ = false;
    // utterance_active_ is set only after everything above is ready, and the wake follows, so the
    // worker never sends with half-set state.
    utterance_open_ = true;
    utterance_active_ = true;
    wake_event_.Set();
}

int AsrCloudEngine::ProcessRealTimeTask(const char* voice, uint32_t length, const ConfigMap& map) {
    constexpr const char* kMethod = "AsrAsyncRecogInterface::ProcessRealTimeTask";
    // An error from an earlier piece or reply cancels the utterance and is handed to this audio
    // call.
    if (int failed = AsyncError(); failed != 0) {
        CancelTask();
        return failed;
    }
    const std::string format = Value(map, "audioformat", "pcm16k16bit");
    if (IsPcm16Bit(format) && length % 2 != 0) return KWO_ERR_INVALID_ARG;
    int maxseconds = 30;
    if (const std::string* text = FindConfigValue(map, "maxseconds")) ParseConfigInt(*text, &maxseconds);
    const unsigned long long limit =
        static_cast<unsigned long long>(maxseconds) * BytesPerSecond(format);
    // Each call is capped at 327680 bytes, even when maxseconds would allow more.
    if ((limit != 0 && length > limit) || length > kMaxPieceBytes) {
        KWO_LOG(1, "[%s][%s] uiVoiceLen:%d maxseconds:%d audioformat:%s", kTagCloud, kMethod,
                static_cast<int>(length), maxseconds, format.c_str());
        return KWO_ERR_TOO_LONG;
    }
    // The usage record keeps the audio as given, before the detector trims it.
    usage_audio_.emplace_back(voice, length);
    if (!vad_on_) {
        queue_.Append(voice, length);
        wake_event_.Set();
        return KWO_PROGRESS_CONTINUE;
    }
    VadReport report;
    int rc = vad_.AppendVoice(vad_first_ ? kVadFlagStart : kVadFlagContinue, voice, length, &report);
    vad_first_ = false;
    if (rc != 0) return rc;
    // No voice ends the utterance, so the next audio call begins a new one.
    if (report.status == kVadNoVoice) {
        RealTimeRecogEnd();
        return KWO_ERR_NO_VOICE;
    }
    if (report.voice != nullptr && report.voice_bytes > 0) {
        queue_.Append(reinterpret_cast<const char*>(report.voice), report.voice_bytes);
    } else {
        const std::vector<int16_t>& voiced = vad_.TakeVoice();
        queue_.Append(reinterpret_cast<const char*>(voiced.data()), voiced.size() * 2);
    }
    // From here on, further audio before a fetch cancels and restarts (see RecogVoiceRealTime).
    if (report.status == kVadEnd || report.status == kVadBufferFull) {
        end_found_ = true;
        queue_.MarkEnd();
        wake_event_.Set();
        return KWO_PROGRESS_END_OF_SPEECH;
    }
    wake_event_.Set();
    return KWO_PROGRESS_CONTINUE;
}

int AsrCloudEngine::GetResult(const ConfigMap& map, AsrRecogResult* result,
                              std::unique_lock<std::recursive_mutex>& lock) {
    constexpr const char* kMethod = "AsrCloudEngine::GetResult";
    // Without the detector's end, the detector is flushed and the end is marked here, so the
    // worker sends a last piece.
    if (!end_found_) {
        if (vad_on_ && vad_.started() && !vad_.finished()) {
            VadReport report;
            if (vad_.AppendVoice(kVadFlagEnd, nullptr, 0, &report) == 0 && report.voice != nullptr) {
                queue_.Append(reinterpret_cast<const char*>(report.voice), report.voice_bytes);
            }
        }
        end_found_ = true;
        queue_.MarkEnd();
    }
    wake_event_.Set();
    // A task cancel from another thread must get in while this waits.
    lock.unlock();
    const bool continuous = realtime_ == 2;
    bool answered = false;
    if (!continuous) {
        // The event is set by a signalling reply, an error, an encoder failure, an empty last
        // piece with nothing sent, or a cancel.
        answered = reply_event_.Wait(kFinalWaitMs);
    } else {
        // The fetch ends the utterance, so it waits for the final reply: had it left with the
        // first finished segments, those the final reply finishes would be lost.
        for (int round = 0; round < kContinuousRounds && !answered; ++round) {
            reply_event_.Wait(100);
            // Leaves early once the final reply, an error or a cancel is seen.
            answered = response_->FinalArrived() || AsyncError() != 0 || response_->Cancelled();
        }
    }
    lock.lock();
    int rc = KWO_SUCCESS;
    // A timeout takes precedence over an error; a cancelled reply returns 0 with no candidates
    // filled.
    if (!answered) {
        KWO_LOG(1, "[%s][%s] m_HttpFinishEvent Wait timeout", kTagCloud, kMethod);
        rc = KWO_ERR_TIMEOUT;
    } else if (int failed = AsyncError(); failed != 0) {
        rc = failed;
    } else if (!response_->Cancelled()) {
        last_token_ = response_->ResultToken();
        last_url_ = Value(map, "requesturl", "");
        if (recog_mode_ == RecogMode::kDialog) dialog_context_ = response_->Context();
        int candnum = static_cast<int>(kMaxCandidates);
        if (const std::string* text = FindConfigValue(map, "candnum")) ParseConfigInt(*text, &candnum);
        rc = response_->FillResult(static_cast<uint32_t>(candnum), continuous, result);
    }
    // Every fetch ends the utterance, whatever its outcome.
    RealTimeRecogEnd();
    return rc;
}

void AsrCloudEngine::RealTimeRecogEnd() {
    std::lock_guard<std::recursive_mutex> lock(task_mutex_);
    // Ending twice is harmless: the second call returns here.
    if (!utterance_open_) return;
    utterance_open_ = false;
    utterance_active_ = false;
    wake_event_.Set();
    { std::lock_guard<std::mutex> round(round_mutex_); }
    queue_.Clear();
    if (realtime_http_) realtime_http_->Clear();
    vad_.Stop();
}

void AsrCloudEngine::AsyncThreadFunc() {
    while (!stop_worker_) {
        // A timed-out wait only loops back to check the stop flag.
        if (!wake_event_.Wait(kWorkerWaitMs)) continue;
        std::lock_guard<std::mutex> round(round_mutex_);
        // Sends queued pieces until the last one, the end of the utterance or the stop; an empty
        // queue sleeps on the event.
        while (!stop_worker_ && utterance_active_) {
            std::string bytes;
            bool last = false;
            if (queue_.GetTask(&bytes, &last)) {
                SendPiece(bytes, last);
                if (last) break;
            } else {
                wake_event_.Wait(kWorkerWaitMs);
            }
        }
    }
}

void AsrCloudEngine::SendPiece(const std::string& bytes, bool last) {
    constexpr const char* kMethod = "AsrCloudEngine::SendPiece";
    EncodedAudio encoded;
    // The encoder's state carries across pieces; the stream is ended only with the last piece.
    int rc = encoder_.AppendEncodeStream(bytes.data(), bytes.size(), &encoded);
    if (rc == 0 && last) {
        EncodedAudio rest;
        rc = encoder_.EndEncodeStream(&rest);
        encoded.bytes += rest.bytes;
    }
    if (rc != 0) {
        KWO_LOG(1, "[%s][%s] encode ret:%d", kTagCloud, kMethod, rc);
        RecordAsyncError(rc);
        reply_event_.Set();
        return;
    }
    // A piece the encoder turns into nothing (a Speex or Opus piece under one frame) is not
    // sent. The last one still goes, empty, when earlier pieces went: its negative index is
    // what tells the service the utterance ended. When nothing went at all there is nothing
    // to wait for, and the fetch answers at once without candidates.
    if (encoded.bytes.empty() && (!last || request_counter_ == 0)) {
        KWO_LOG(2, "[%s][%s] encode voice %d, %d", kTagCloud, kMethod,
                static_cast<int>(bytes.size()), 0);
        if (last) reply_event_.Set();
        return;
    }
    const int number = ++request_counter_;
    TaskDescription task;
    task.recog_mode = static_cast<int>(recog_mode_);
    // Pieces are numbered 1, 2, 3 and so on; the last is negated, so a last third piece goes as
    // -3.
    task.index = last ? -number : number;
    task.identify = utterance_identify_;
    task.audioformat = encoded.format;
    std::string body = std::move(encoded.bytes);
    // Only the last piece carries the dialog context, as it stood when the utterance began.
    if (last && recog_mode_ == RecogMode::kDialog) {
        task.context_len = static_cast<int>(utterance_context_.size());
        body += utterance_context_;
    }
    // A header failure is found only here: the piece is not sent, and the fetch is woken with the
    // error.
    if (utterance_headers_rc_ != 0) {
        RecordAsyncError(utterance_headers_rc_);
        reply_event_.Set();
        return;
    }
    // Each piece's header lines carry the time it is sent.
    const std::vector<std::string>& common = utterance_headers_.Lines(std::time(nullptr));
    std::vector<std::string> headers;
    headers.reserve(common.size() + 3);
    headers.insert(headers.end(), common.begin(), common.end());
    headers.push_back("Content-Type:application/octet-stream");
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for the
    // server's go-ahead.
    headers.push_back("Expect:");
    headers.push_back("x-task-config:" + TaskConfigTextOfBase(utterance_task_base_, task));
    realtime_http_->PerformPost(utterance_url_, std::move(headers), std::move(body), task.index,
                                [this](int index, int http_code, const std::string& reply) {
                                    CallBackAsynchHttpResponse(index, http_code, reply);
                                });
}

void AsrCloudEngine::CallBackAsynchHttpResponse(int index, int http_code, const std::string& body) {
    constexpr const char* kMethod = "AsrCloudEngine::CallBackAsynchHttpResponse";
    (void)index;
    // Any transfer failure becomes the utterance's error and wakes the fetch.
    if (http_code != 0) {
        RecordAsyncError(EngineCodeOfHttp(http_code));
        reply_event_.Set();
        return;
    }
    KWO_LOG(5, "[%s][%s] http response[%s]", kTagCloud, kMethod, body.c_str());
    RealTimeVerdict verdict = response_->ParseRealTimeReply(body, realtime_ == 2);
    // Replies that do not signal are absorbed by the parser; only a signalling verdict records its
    // code and wakes the fetch.
    if (verdict.signal) {
        RecordAsyncError(verdict.code);
        reply_event_.Set();
    }
}

}  // namespace kwo
