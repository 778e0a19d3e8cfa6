/*
 * Drives one engine session of a plug-in through its bound function table. Start opens the engine
 * session and, when the dialog key asks for it, a kwo_nlu session. Every per-call method enters
 * through a counted Call, which BeginStop closes to new entries. Stop then cancels a waiting
 * recognition, waits for the count to reach zero and only then stops both sessions. Results are
 * copied out of plug-in memory, and for a dialog session the first candidate's text is replaced by
 * a JSON object holding the input and the nlu intention.
 */
#include "sdk/asr/asr_session.h"

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "sdk/asr/asr_dll_interface.h"
#include "sdk/asr/dialog_nlu_interface.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/common/vu_log.h"

namespace kwo {

namespace {
// Lets a unique_ptr own a cJSON tree, so every early return in DialogAnswer frees it with
// cJSON_Delete.
struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;
}  // namespace

AsrSession::~AsrSession() {
    // A session dropped without any stop still ends its engine session.
    if (engine_to_stop_ && engine_ != nullptr && dll_ != nullptr &&
        dll_->functions().stop_session != nullptr) {
        dll_->functions().stop_session(&engine_);
    }
}

void AsrSession::StripPerCallKeys(ConfigMap& map) const {
    map.erase("maxseconds");
    map.erase("realtime");
    map.erase("intention");
    map.erase("dialogmode");
}

int AsrSession::Start(const ConfigMap& map) {
    constexpr const char* kMethod = "AsrSession::Start";
    StoreMap(map);
    realtime_ = ConfigIsYes(map, "realtime");
    const auto& f = dll_->functions();
    void* engine = nullptr;
    // The engine gets the stored copy map_, not the caller's map, so StoreMap has to run first.
    int rc = f.start_session(&map_, &engine);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_session_start return (%d:%s)\n", kTagCommon,
                kMethod, rc, kwo_get_error_info(rc));
        return rc;
    }
    engine_ = engine;
    // Set only after a successful start, so the destructor never stops a handle the engine did not
    // open.
    engine_to_stop_ = true;

    const std::string* dialog = FindConfigValue(map, "dialog");
    // The value only has to contain "yes" anywhere to turn dialog on.
    if (dialog != nullptr && dialog->find("yes") != std::string::npos) {
        dialog_ = true;
        // The nlu configuration is a copy of the session's map, without resprefix and with capkey
        // forced to nlu.local.recog.
        ConfigMap nlu_map = map;
        nlu_map.erase("resprefix");
        nlu_map["capkey"] = "nlu.local.recog";
        std::string nlu_config = RebuildConfig(nlu_map);
        KWO_LOG(kLogTrace, "[%s][%s] AsrLocalDialog: SessionConfig [%s]", kTagCommon, kMethod,
                nlu_config.c_str());
        // An unbound kwo_nlu gives KWO_ERR_NO_ENGINE without any call into it.
        int nlu_rc = nlu_ != nullptr && nlu_->bound()
                         ? nlu_->SessionStart(nlu_config.c_str(), &dialog_session_)
                         : KWO_ERR_NO_ENGINE;
        if (nlu_rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] AsrLocalDialog: kwo_nlu_session_start return (%d:%s)\n",
                    kTagCommon, kMethod, nlu_rc, kwo_get_error_info(nlu_rc));
            // The engine session just opened is stopped, so a failed Start leaves nothing running.
            // The nlu code is returned, not the stop's, and the flag is cleared so the destructor
            // does not stop the handle again.
            int stop_rc = f.stop_session(&engine_);
            engine_to_stop_ = false;
            if (stop_rc != 0) {
                KWO_LOG(kLogError, "[%s][%s] kwo_asr_session_stop return (%d:%s)\n", kTagCommon,
                        kMethod, stop_rc, kwo_get_error_info(stop_rc));
            }
            dialog_session_ = -1;
            return nlu_rc;
        }
    }
    return KWO_SUCCESS;
}

// Admission and counting run under the same lock that BeginStop sets stopping_ under. Once
// BeginStop has returned true, no call can be counted any more, and a call that was not admitted
// changes no counter.
AsrSession::Call::Call(AsrSession& session, CallKind kind) : session_(session), kind_(kind) {
    std::lock_guard<std::mutex> lock(session_.calls_mutex_);
    admitted_ = !session_.stopping_;
    if (!admitted_) return;
    ++session_.calls_;
    if (kind_ == CallKind::kRecognition) ++session_.recognitions_;
    if (kind_ == CallKind::kCancel) ++session_.cancels_;
}

AsrSession::Call::~Call() {
    if (!admitted_) return;
    std::lock_guard<std::mutex> lock(session_.calls_mutex_);
    --session_.calls_;
    if (kind_ == CallKind::kRecognition) --session_.recognitions_;
    if (kind_ == CallKind::kCancel) --session_.cancels_;
    // Wakes a Stop that is waiting for calls_ to reach zero.
    session_.calls_left_.notify_all();
}

// Only the first caller gets true, so exactly one thread goes on to run Stop.
bool AsrSession::BeginStop() {
    std::lock_guard<std::mutex> lock(calls_mutex_);
    if (stopping_) return false;
    stopping_ = true;
    return true;
}

int AsrSession::Stop() {
    constexpr const char* kMethod = "AsrSession::Stop";
    bool cancel_running = false;
    {
        std::lock_guard<std::mutex> lock(calls_mutex_);
        // A cancel already inside the engine does the same; two at once on one handle are
        // more than the plug-in contract promises.
        cancel_running = recognitions_ > 0 && cancels_ == 0;
    }
    // A recognition waiting on its engine (a cloud fetch takes seconds) would hold the stop
    // as long: the session is ending, so its task is cancelled.
    if (cancel_running) dll_->functions().task_cancel(engine_);
    {
        std::unique_lock<std::mutex> lock(calls_mutex_);
        // stopping_ keeps calls_ from rising again, so once it reaches zero no call is left inside
        // the engine.
        calls_left_.wait(lock, [this] { return calls_ == 0; });
    }
    // The detector is stopped only after the wait, because a VoiceCheck may still be filling it
    // until then.
    vad_.Stop();
    int rc = dll_->functions().stop_session(&engine_);
    engine_to_stop_ = false;
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] kwo_asr_session_stop return (%d:%s)\n", kTagCommon, kMethod,
                rc, kwo_get_error_info(rc));
        return rc;
    }
    engine_ = nullptr;
    if (dialog_ && dialog_session_ != -1) {
        int nlu_rc = nlu_->SessionStop(dialog_session_);
        dialog_session_ = -1;
        if (nlu_rc != 0) {
            KWO_LOG(kLogError, "[%s][%s] kwo_nlu_stop_session return (%d:%s)", kTagCommon,
                    kMethod, nlu_rc, kwo_get_error_info(nlu_rc));
            return nlu_rc;
        }
    }
    return KWO_SUCCESS;
}

int AsrSession::Recog(const char* grammar, AsrRecogResult* result, const void* voice,
                      uint32_t length, const ConfigMap& call_map) {
    // The Call lives until RecogAdmitted returns, so a stop also waits for the dialog answer, not
    // just the engine call.
    Call call(*this, CallKind::kRecognition);
    if (!call.admitted()) return KWO_ERR_SESSION_INVALID;
    return RecogAdmitted(grammar, result, voice, length, call_map);
}

int AsrSession::RecogAdmitted(const char* grammar, AsrRecogResult* result, const void* voice,
                              uint32_t length, const ConfigMap& call_map) {
    constexpr const char* kMethod = "AsrSession::Recog";
    ConfigMap merged;
    Merge(call_map, &merged);
    // Always this session's own id, overwriting any sessionid in the call's configuration.
    merged["sessionid"] = std::to_string(id_);
    const std::string* capkey = FindConfigValue(merged, "capkey");
    // For example, capkey "asr.cloud.dialog" with neither robotid nor intention returns
    // KWO_ERR_CONFIG_INVALID before the engine is called.
    if (capkey != nullptr && capkey->find("asr.cloud.dialog") != std::string::npos &&
        merged.count("robotid") == 0 && merged.count("intention") == 0) {
        KWO_LOG(kLogError, "[%s][%s] asr.cloud.dialog : robotid or intention must have one!",
                kTagCommon, kMethod);
        return KWO_ERR_CONFIG_INVALID;
    }
    KWO_LOG(kLogTrace, "[%s][%s] kwo_asr_recog config [%s]", kTagCommon, kMethod,
            RebuildConfig(merged).c_str());

    const auto& f = dll_->functions();
    AsrRecogResult engine_result{nullptr, 0};
    int rc = f.recog(engine_, voice, length, &merged, grammar, &engine_result);
    // With no candidates the engine's code is returned as it is and `result` is left untouched.
    // Items with a count of 0 are still handed back to the plug-in.
    if (engine_result.items == nullptr || engine_result.count == 0) {
        if (engine_result.items != nullptr) f.free_recog_result(&engine_result);
        return rc;
    }
    // Copy first, then hand the plug-in's allocation back, whatever the code: no plug-in
    // memory may stay behind or reach the caller.
    int copy_rc = (dialog_ && rc != 0) ? KWO_SUCCESS : CopyRecogResult(engine_result, result);
    f.free_recog_result(&engine_result);
    if (copy_rc != 0) return copy_rc;
    // A non-dialog session returns the engine's code even when it is nonzero, together with the
    // copied candidates.
    if (!dialog_ || rc != 0) return rc;
    return DialogAnswer(result);
}

// Turns candidate 0 into {"result": input, "answer": {...}}. On every failure path the copied
// items are freed, so the caller never receives a half-built result.
int AsrSession::DialogAnswer(AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrSession::Recog";
    const char* input = result->items[0].text;
    LogTextSize(kLogInfo, kTagCommon, kMethod, "Dialog Input", input ? input : "");
    AsrRecogResult nlu_result{nullptr, 0};
    int rc = nlu_->Recog(dialog_session_, input, &nlu_result);
    if (rc != 0) {
        KWO_LOG(kLogError, "[%s][%s] Dialog: kwo_nlu_recog return (%d:%s)\n", kTagCommon, kMethod,
                rc, kwo_get_error_info(rc));
        nlu_->FreeRecogResult(&nlu_result);
        FreeRecogResultItems(result);
        return rc;
    }
    JsonPtr root(cJSON_CreateObject());
    cJSON* answer = cJSON_CreateObject();
    if (!root || answer == nullptr) {
        cJSON_Delete(answer);
        nlu_->FreeRecogResult(&nlu_result);
        FreeRecogResultItems(result);
        return KWO_ERR_NO_MEMORY;
    }
    cJSON_AddStringToObject(root.get(), "result", input);
    cJSON_AddItemToObject(root.get(), "answer", answer);
    // If nlu returns no text, or text that does not parse as an object, "answer" stays an empty
    // object.
    if (nlu_result.count > 0 && nlu_result.items != nullptr && nlu_result.items[0].text) {
        JsonPtr parsed(cJSON_Parse(nlu_result.items[0].text));
        if (parsed && cJSON_IsObject(parsed.get()) && parsed->child != nullptr) {
            // Only the first member's value is kept, under the key "intention". For example, the
            // nlu text {"weather":{"city":"a"}} gives "answer":{"intention":{"city":"a"}}.
            cJSON* intention = cJSON_Duplicate(parsed->child, 1);
            if (intention != nullptr) cJSON_AddItemToObject(answer, "intention", intention);
        }
    }
    // The nlu result can be freed here, because the intention was deep-copied above.
    nlu_->FreeRecogResult(&nlu_result);
    char* printed = cJSON_Print(root.get());
    if (printed == nullptr) {
        FreeRecogResultItems(result);
        return KWO_ERR_NO_MEMORY;
    }
    rc = ReplaceCandidateText(result, 0, printed);
    // The printed text was allocated by cJSON, so it goes back through cJSON_free.
    cJSON_free(printed);
    if (rc != 0) FreeRecogResultItems(result);
    return rc;
}

int AsrSession::VoiceCheck(int flag, const void* voice, uint32_t length,
                           const ConfigMap& call_map, AsrVoiceCheckResult* out) {
    // Counted too: the stop ends the detector whose audio this call fills.
    Call call(*this, CallKind::kOther);
    if (!call.admitted()) return KWO_ERR_SESSION_INVALID;
    // A realtime session refuses voice checks with KWO_ERR_NOT_SUPPORTED.
    if (realtime_) return KWO_ERR_NOT_SUPPORTED;
    // Only the start flag restarts the detector with the merged configuration; any other flag
    // appends to the detector already running.
    if (flag == kVadFlagStart) {
        ConfigMap merged;
        Merge(call_map, &merged);
        int rc = vad_.Start(merged);
        if (rc != 0) return rc;
    }
    VadReport report;
    int rc = vad_.AppendVoice(flag, voice, length, &report);
    if (rc != 0) return rc;
    out->status = report.status;
    out->voice = report.voice;
    // The detector's byte count is narrowed to the int32_t field of the public result.
    out->length = static_cast<int32_t>(report.voice_bytes);
    return KWO_SUCCESS;
}

int AsrSession::ConfirmResult(const AsrConfirmInfo* info) {
    Call call(*this, CallKind::kOther);
    if (!call.admitted()) return KWO_ERR_SESSION_INVALID;
    return dll_->functions().confirm_result(engine_, info);
}

int AsrSession::CancelCurrentTask() {
    // Counted as a cancel, so a concurrent Stop sees cancels_ above zero and does not send a
    // second task_cancel on the same handle. A cancel may run alongside a recognition.
    Call call(*this, CallKind::kCancel);
    if (!call.admitted()) return KWO_ERR_SESSION_INVALID;
    return dll_->functions().task_cancel(engine_);
}

}  // namespace kwo
