/*
 * Runs one cloud recognition session. StartSession keeps the session keys, checks them, picks
 * grammar, free-talk or dialog mode from the capability key, and starts a sending worker when
 * realtime is on. Recog lays the call's keys over the session's and checks property against audio
 * format. It then either hands off to the real-time path or, in batch, optionally trims silence
 * with the voice detector before RecogVoice. RecogVoice encodes, posts and parses one request,
 * keeping the result token and dialog context that ConfirmResult and the next dialog call use.
 * StopSession and the destructor end any utterance and join the worker.
 */
#include "sdk/cloud_recog/asr_cloud_engine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string_view>
#include <vector>

#include "sdk/cloud_recog/cloud_key_table.h"
#include "sdk/cloud_recog/cloud_response_factory.h"
#include "sdk/cloud_recog/confirm_reply.h"
#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/common/vu_log.h"
#include "sdk/cloud_recog/form_text.h"
#include "sdk/cloud_recog/grammar_text.h"
#include "sdk/cloud_recog/request_headers.h"
#include "sdk/common/config_assistant.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/common/vad_detecter.h"
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

// Batch voice detection feeds the detector in pieces of this size; audio no longer than one piece
// skips detection.
constexpr uint32_t kVadStepBytes = 3200;

std::string ValueOr(const ConfigMap& map, std::string_view key, const std::string& fallback) {
    const std::string* value = FindConfigValue(map, key);
    return value != nullptr ? *value : fallback;
}

// Falls back when the key is absent or its text does not parse as an integer.
int IntOr(const ConfigMap& map, std::string_view key, int fallback) {
    const std::string* text = FindConfigValue(map, key);
    int value = 0;
    return text != nullptr && ParseConfigInt(*text, &value) ? value : fallback;
}

// Wall-clock milliseconds: used for the request and processing timings, and divided by 1000 for
// the header time.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The third "."-separated piece of the capability key ("freetalk" of "asr.cloud.freetalk").
std::string ModeName(const std::string& capkey) {
    // "asr.cloud.freetalk.music" also gives "freetalk". A key with fewer than two dots, such as
    // "asr.cloud", gives an empty name, which StartSession rejects.
    size_t first = capkey.find('.');
    if (first == std::string::npos) return {};
    size_t second = capkey.find('.', first + 1);
    if (second == std::string::npos) return {};
    size_t third = capkey.find('.', second + 1);
    return capkey.substr(second + 1, third == std::string::npos ? std::string::npos
                                                                : third - second - 1);
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

AsrCloudEngine::AsrCloudEngine() : response_(MakeCloudResponse()) {}

// Only a running worker needs this. The open utterance is ended first so the worker leaves its
// inner loop; then the stop flag and the wake let it leave the outer one.
AsrCloudEngine::~AsrCloudEngine() {
    if (worker_.joinable()) {
        RealTimeRecogEnd();
        stop_worker_ = true;
        wake_event_.Set();
        worker_.join();
    }
    realtime_http_.reset();
}

int AsrCloudEngine::StartSession(const ConfigMap& map) {
    constexpr const char* kMethod = "AsrCloudEngine::StartSession";
    // A failed MakeCloudResponse leaves no parser, so every session start is refused.
    if (!response_) return KWO_ERR_NO_MEMORY;
    session_map_ = map;
    capkey_ = ValueOr(map, "capkey", "");
    mode_name_ = ModeName(capkey_);
    const char* default_appkey = KWO_GetDefaultAppKey();
    appkey_ = ValueOr(map, "appkey", default_appkey != nullptr ? default_appkey : "");
    calltype_ = IntOr(map, "calltype", 0);
    res_prefix_ = ValueOr(map, "resprefix", "");
    // The usage record is built from the map as given, before CheckAndRebuild rewrites
    // session_map_.
    usage_config_ = RebuildConfig(map);

    int rc = ConfigAssistant::CheckAndRebuild(session_map_, kCloudSessionKeys, kCloudKeyCount);
    if (rc != 0) return rc;

    const std::string realtime = ValueOr(session_map_, "realtime", "no");
    // "yes" gives 1, "rt" gives 2; anything else, including an absent key, gives batch mode 0.
    realtime_ = realtime == "yes" ? 1 : realtime == "rt" ? 2 : 0;

    if (mode_name_ == "freetalk") {
        recog_mode_ = RecogMode::kFreeTalk;
    } else if (mode_name_ == "grammar") {
        recog_mode_ = RecogMode::kGrammar;
        session_map_["mode"] = "grammar";
        if (realtime_ != 0) {
            KWO_LOG(1, "[%s][%s] cloud grammar recog not support realtime", kTagCloud, kMethod);
            return KWO_ERR_NOT_SUPPORTED;
        }
    } else if (mode_name_ == "dialog") {
        recog_mode_ = RecogMode::kDialog;
        if (realtime_ == 2) {
            KWO_LOG(1, "[%s][%s] cloud dialog recog not support realtime=rt", kTagCloud, kMethod);
            return KWO_ERR_NOT_SUPPORTED;
        }
    } else {
        KWO_LOG(1, "[%s][%s] capkey(%s) not supported", kTagCloud, kMethod, capkey_.c_str());
        return KWO_ERR_NOT_SUPPORTED;
    }
    // realtime_http_ exists before the worker starts, because the worker's SendPiece posts through
    // it.
    if (realtime_ != 0) {
        realtime_http_ = std::make_unique<CurlConcurrencyHttp>();
        worker_ = std::thread([this] { AsyncThreadFunc(); });
    }
    return KWO_SUCCESS;
}

int AsrCloudEngine::Recog(const void* voice, uint32_t length, const ConfigMap& call_map,
                          const char* grammar, AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrCloudEngine::Recog";
    // The core's map carries the session's keys overlaid by the call's; the session's
    // defaults fill what neither says.
    ConfigMap map = session_map_;
    // A key the call gives replaces the session's value of the same key.
    for (const auto& [key, value] : call_map) map[key] = value;

    if (const std::string* property = FindConfigValue(map, "property")) {
        const std::string format = ValueOr(map, "audioformat", "");
        // For example, property "cn_16k_common" with audioformat "pcm8k16bit" is refused. Without
        // a property key this check is skipped.
        if ((Contains(*property, "16k") && !Contains(format, "16k")) ||
            (Contains(*property, "8k") && !Contains(format, "8k"))) {
            KWO_LOG(1, "[%s][%s] Config Invalid: property[%s],audioFormat[%s]", kTagCloud, kMethod,
                    property->c_str(), format.c_str());
            return KWO_ERR_CONFIG_INVALID;
        }
    }
    // Kept for StopSession, which prefers the last call's session id over the session map's.
    sessionid_ = ValueOr(map, "sessionid", "");
    int rc = ConfigAssistant::CheckAndRebuild(map, kCloudRecogKeys, kCloudKeyCount);
    if (rc != 0) return rc;

    if (realtime_ != 0) {
        return RecogVoiceRealTime(static_cast<const char*>(voice), length, map, result);
    }
    // Cleared on every batch call; CancelTask sets it; RecogVoice only logs it and still parses
    // the reply.
    cancelled_ = false;
    const std::string format = ValueOr(map, "audioformat", "pcm16k16bit");
    const char* bytes = static_cast<const char*>(voice);
    std::string voiced;
    // Trimming needs the switch on, 16-bit PCM, and more than one step of audio. Otherwise the
    // audio goes to RecogVoice unchanged.
    if (ValueOr(map, "vadswitch", "no") == "yes" && IsPcm16Bit(format) && bytes != nullptr &&
        length > kVadStepBytes) {
        rc = KeepDetectedVoice(map, bytes, length, &voiced);
        if (rc != 0) return rc;
        bytes = voiced.data();
        length = static_cast<uint32_t>(voiced.size());
    }
    return RecogVoice(bytes, length, map, grammar, result);
}

int AsrCloudEngine::KeepDetectedVoice(const ConfigMap& map, const char* voice, uint32_t length,
                                      std::string* voiced) {
    VadDetecter detector;
    int rc = detector.Start(map);
    if (rc != 0) return rc;
    // A report either points at its voiced bytes or leaves them in the detector, where TakeVoice
    // hands them over as samples of two bytes each.
    auto keep = [&](const VadReport& report) {
        if (report.voice != nullptr && report.voice_bytes > 0) {
            voiced->append(reinterpret_cast<const char*>(report.voice), report.voice_bytes);
        } else {
            const std::vector<int16_t>& taken = detector.TakeVoice();
            voiced->append(reinterpret_cast<const char*>(taken.data()), taken.size() * 2);
        }
    };
    VadReport report;
    // For 8000 bytes the steps are 3200, 3200 and 1600, flagged start, continue, continue; the
    // loop stops early once the detector reports it has finished.
    for (uint32_t offset = 0; offset < length && !detector.finished(); offset += kVadStepBytes) {
        const uint32_t step = std::min(kVadStepBytes, length - offset);
        rc = detector.AppendVoice(offset == 0 ? kVadFlagStart : kVadFlagContinue, voice + offset,
                                  step, &report);
        if (rc != 0) return rc;
        keep(report);
    }
    // An end flag is sent only if the detector has not finished, to flush the voice it still
    // holds.
    if (!detector.finished()) {
        rc = detector.AppendVoice(kVadFlagEnd, nullptr, 0, &report);
        if (rc != 0) return rc;
        keep(report);
    }
    detector.Stop();
    return KWO_SUCCESS;
}

// A domain given in the map always wins. The poi check runs second, so it would win over music if
// a key held both.
void AsrCloudEngine::ApplyDomainRule(ConfigMap& map) const {
    if (FindConfigValue(map, "domain") != nullptr) return;
    if (Contains(capkey_, "asr.cloud.freetalk.music")) map["domain"] = "music";
    if (Contains(capkey_, "asr.cloud.freetalk.poi")) map["domain"] = "poi";
}

// Serial number, process id and session id are joined with no separator.
std::string AsrCloudEngine::Identify(const ConfigMap& map) const {
    return std::to_string(kwo_asr_get_request_serial_number()) + std::to_string(getpid()) +
           ValueOr(map, "sessionid", "");
}

int AsrCloudEngine::RecogVoice(const char* voice, uint32_t length, ConfigMap& map,
                               const char* grammar, AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrCloudEngine::RecogVoice";
    // Also catches trimming that kept no voice, which leaves the length at 0.
    if (voice == nullptr || length == 0) return KWO_ERR_INVALID_ARG;
    ApplyDomainRule(map);
    const std::string format = ValueOr(map, "audioformat", "pcm16k16bit");
    // Odd lengths cannot hold whole 16-bit samples.
    if (IsPcm16Bit(format) && length % 2 != 0) {
        KWO_LOG(1, "[%s][%s] uiVoiceLen:%d not invalid audioformat:%s(len%%2==0)", kTagCloud,
                kMethod, static_cast<int>(length), format.c_str());
        return KWO_ERR_INVALID_ARG;
    }
    const int maxseconds = IntOr(map, "maxseconds", 30);
    // The limit is maxseconds times the format's byte rate (30 seconds by default); a limit of 0
    // skips the check.
    const unsigned long long limit =
        static_cast<unsigned long long>(maxseconds) * BytesPerSecond(format);
    if (limit != 0 && length > limit) {
        KWO_LOG(1, "[%s][%s] uiVoiceLen:%d maxseconds:%d audioformat:%s", kTagCloud, kMethod,
                static_cast<int>(length), maxseconds, format.c_str());
        return KWO_ERR_TOO_LONG;
    }

    TaskDescription task;
    task.recog_mode = static_cast<int>(recog_mode_);
    std::string tail;
    if (recog_mode_ == RecogMode::kGrammar) {
        int rc = PrepareGrammarText(map, grammar, &tail);
        if (rc != 0) return rc;
        // grammarlen stays unset when the grammar text is empty.
        if (!tail.empty()) task.grammarlen = static_cast<int>(tail.size());
    } else if (recog_mode_ == RecogMode::kDialog) {
        tail = dialog_context_;
        task.context_len = static_cast<int>(tail.size());
    }

    // The encoder is set up afresh per batch call; the end of the stream yields the bytes still
    // held, which follow the first part in the body.
    encoder_.SetUp(map);
    EncodedAudio encoded;
    int rc = encoder_.AppendEncodeStream(voice, length, &encoded);
    EncodedAudio rest;
    if (rc == 0) rc = encoder_.EndEncodeStream(&rest);
    if (rc != 0) {
        KWO_LOG(1, "[%s][%s] encode_voice return:%d", kTagCloud, kMethod, rc);
        return rc;
    }
    task.audioformat = encoded.format;
    task.identify = Identify(map);

    // The task config goes first; the common header lines are appended after it.
    std::vector<std::string> headers = {"x-task-config:" + TaskConfigText(map, task)};
    const long long started = NowMs();
    rc = CommonHeaderLines(appkey_, calltype_, static_cast<std::time_t>(started / 1000), &headers);
    if (rc != 0) return rc;
    // Audio, not the form libcurl would otherwise announce for a POST body.
    headers.push_back("Content-Type:application/octet-stream");

    // The grammar or dialog context comes after the audio, with its length given in the task
    // config.
    std::string body = encoded.bytes + rest.bytes + tail;
    const std::string base = ValueOr(map, "requesturl", "");
    HttpReply reply;
    rc = http_.Post(base + "/recognise", headers, body, last_token_, task.index, &reply);
    // The request time and the audio for the usage record are kept even when the post fails.
    request_ms_ += NowMs() - started;
    usage_audio_.emplace_back(voice, length);
    last_url_ = base;
    if (rc != 0) return EngineCodeOfHttp(rc);
    // A cancel during the request does not drop the reply; it is still parsed and returned.
    if (cancelled_) {
        KWO_LOG(3, "[%s][%s] cancelled while the request ran", kTagCloud, kMethod);
    }

    const long long parse_start = NowMs();
    response_->Clear();
    rc = response_->ParseCommitReply(reply.body);
    processing_ms_ += NowMs() - parse_start;
    if (rc != 0) return rc;
    // Each parsed reply replaces the token ConfirmResult will send and, in dialog mode, the
    // context the next request carries.
    last_token_ = response_->ResultToken();
    if (recog_mode_ == RecogMode::kDialog) dialog_context_ = response_->Context();
    // Without a candnum key, up to kMaxCandidates candidates are filled.
    const int candnum = IntOr(map, "candnum", static_cast<int>(kMaxCandidates));
    return response_->FillResult(static_cast<uint32_t>(candnum), false, result);
}

int AsrCloudEngine::ConfirmResult(const AsrConfirmInfo* info) {
    constexpr const char* kMethod = "ConfirmResultAction::DoProcess";
    if (info == nullptr || info->text == nullptr) return KWO_ERR_INVALID_ARG;
    if (last_token_.empty() || last_url_.empty()) {
        KWO_LOG(1, "[%s][%s] no token or no last request url: token_[%s],service_url_[%s]",
                kTagCloud, kMethod, last_token_.c_str(), last_url_.c_str());
        return KWO_ERR_NO_RESULT_TOKEN;
    }
    // The token is taken before the post, so a second confirm without a new recognition gets the
    // no-token code even when this post fails.
    const std::string token = last_token_;
    last_token_.clear();
    std::vector<std::string> headers;
    // Calltype 0 and the current time, unlike a recognition request, which uses the session's
    // calltype.
    int rc = CommonHeaderLines(appkey_, 0, std::time(nullptr), &headers);
    if (rc != 0) return rc;
    const std::string body =
        "Result_Token=" + FormEncode(token) + "&confirm_text=" + FormEncode(info->text);
    HttpReply reply;
    rc = http_.Post(last_url_ + "/ConfirmResult", headers, body, token, -1, &reply);
    if (rc != 0) return EngineCodeOfHttp(rc);
    LogTextSize(kLogInfo, kTagCloud, kMethod, "http response xml", reply.body);
    return ConfirmReplyCode(reply.body);
}

int AsrCloudEngine::CancelTask() {
    // In batch mode a cancel only raises the flag; the request in flight runs to its end.
    if (realtime_ == 0) {
        cancelled_ = true;
        return KWO_SUCCESS;
    }
    // The mutex is recursive because RecogVoiceRealTime and ProcessRealTimeTask call this while
    // already holding it. The reply event wakes a GetResult waiting on another thread.
    std::lock_guard<std::recursive_mutex> lock(task_mutex_);
    if (utterance_open_) {
        response_->Cancel();
        reply_event_.Set();
        RealTimeRecogEnd();
    }
    return KWO_SUCCESS;
}

int AsrCloudEngine::StopSession() {
    // The usage config gains the summed request and parse times in milliseconds.
    const std::string config = usage_config_ + ",ReqTime=" + std::to_string(request_ms_) +
                               ",ProcTime=" + std::to_string(processing_ms_);
    int session_id = 0;
    // The last Recog's session id wins, then the session map's, then "0". A failed parse leaves 0.
    ParseConfigInt(sessionid_.empty() ? ValueOr(session_map_, "sessionid", "0") : sessionid_,
                   &session_id);
    std::string audio;
    size_t total = 0;
    // The pieces are joined once here, into a buffer reserved to their total size.
    for (const std::string& piece : usage_audio_) total += piece.size();
    audio.reserve(total);
    for (const std::string& piece : usage_audio_) audio += piece;
    usage_audio_.clear();
    int rc = kwo_append_user_his_item(capkey_.c_str(), appkey_.c_str(), session_id, config.c_str(),
                                      audio.data(), static_cast<unsigned int>(audio.size()));
    // A failure is only logged; the session still stops with 0.
    if (rc != 0) {
        KWO_LOG(2, "[%s][%s] kwo_append_user_his_item return:%d", kTagCloud,
                "AsrCloudEngine::StopSession", rc);
    }
    // reply_event_ is also set, so a fetch still waiting wakes up before the join.
    if (worker_.joinable()) {
        RealTimeRecogEnd();
        stop_worker_ = true;
        wake_event_.Set();
        reply_event_.Set();
        worker_.join();
    }
    realtime_http_.reset();
    if (response_) response_->Clear();
    return KWO_SUCCESS;
}

}  // namespace kwo
