#pragma once
// One cloud recognition session: the engine handle the core holds for a session of a
// capability key containing "cloud". Checks the session's and each call's configuration,
// sends the audio to the cloud service and hands back its candidates, and reports the
// result the user accepted. One thread at a time per engine; CancelTask may come from
// another while Recog waits.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/cloud_recog/codec/encode_machine.h"
#include "sdk/cloud_recog/curl_concurrency_http.h"
#include "sdk/cloud_recog/curl_http.h"
#include "sdk/cloud_recog/realtime_task_machine.h"
#include "sdk/cloud_recog/request_headers.h"
#include "sdk/cloud_recog/response/response_interface.h"
#include "sdk/common/config_map.h"
#include "sdk/common/vad_detecter.h"
#include "sdk/common/vu_event.h"
#include "sdk/include/kwo_asr.h"

namespace kwo {

enum class RecogMode { kGrammar = 0, kFreeTalk = 1, kDialog = 2 };

class AsrCloudEngine {
public:
    AsrCloudEngine();
    ~AsrCloudEngine();
    AsrCloudEngine(const AsrCloudEngine&) = delete;
    AsrCloudEngine& operator=(const AsrCloudEngine&) = delete;

    // 0, 3 for a value outside the key table, 22 for a mode this engine does not serve.
    int StartSession(const ConfigMap& map);
    // Results are malloc'ed; FreeRecogResultItems frees them.
    int Recog(const void* voice, uint32_t length, const ConfigMap& call_map, const char* grammar,
              AsrRecogResult* result);
    // 202 without a kept token and URL; else the confirmation's code (0, 8, 9, 10, 11).
    int ConfirmResult(const AsrConfirmInfo* info);
    int CancelTask();
    // Hands the session's usage record to the system library; always 0.
    int StopSession();

private:
    int RecogVoice(const char* voice, uint32_t length, ConfigMap& map, const char* grammar,
                   AsrRecogResult* result);
    // The voiced part of `voice` as the voice detector finds it.
    int KeepDetectedVoice(const ConfigMap& map, const char* voice, uint32_t length,
                          std::string* voiced);
    std::string Identify(const ConfigMap& map) const;
    // Music and point-of-interest keys name their domain unless the map does.
    void ApplyDomainRule(ConfigMap& map) const;

    // Real time: audio calls queue the audio for the worker, which sends it in pieces; the
    // call without audio ends the utterance and waits for its result.
    int RecogVoiceRealTime(const char* voice, uint32_t length, ConfigMap& map,
                           AsrRecogResult* result);
    void RealTimeRecogBegin(const ConfigMap& map);
    int ProcessRealTimeTask(const char* voice, uint32_t length, const ConfigMap& map);
    // Called holding `lock` (task_mutex_), which is let go while the result is waited for.
    int GetResult(const ConfigMap& map, AsrRecogResult* result,
                  std::unique_lock<std::recursive_mutex>& lock);
    void RealTimeRecogEnd();
    void AsyncThreadFunc();
    void SendPiece(const std::string& bytes, bool last);
    void CallBackAsynchHttpResponse(int index, int http_code, const std::string& body);
    // The first error of an utterance is kept; 0 never replaces it.
    void RecordAsyncError(int code);
    int AsyncError();

    ConfigMap session_map_;
    std::string capkey_;
    std::string mode_name_;
    std::string appkey_;
    int calltype_ = 0;
    std::string res_prefix_;
    int realtime_ = 0;  // 0 no, 1 yes, 2 rt
    RecogMode recog_mode_ = RecogMode::kFreeTalk;
    std::string sessionid_;

    std::string last_token_;
    std::string last_url_;
    std::string dialog_context_;
    std::atomic<bool> cancelled_{false};

    EncodeMachine encoder_;
    CurlHttp http_;
    std::unique_ptr<ResponseInterface> response_;

    // Real-time state. task_mutex_ guards the utterance's opening and ending.
    std::recursive_mutex task_mutex_;
    bool utterance_open_ = false;
    bool end_found_ = false;
    std::atomic<bool> utterance_active_{false};  // the worker sends while this is set
    std::atomic<bool> stop_worker_{false};
    RealTimeTaskMachine queue_;
    CVuEvent wake_event_;
    CVuEvent reply_event_;
    std::mutex round_mutex_;  // held by the worker for one round of sending
    std::thread worker_;
    VadDetecter vad_;
    bool vad_on_ = false;
    bool vad_first_ = true;
    std::mutex async_mutex_;
    int async_error_ = 0;
    // Read by the worker during the utterance, written only while it is not sending.
    ConfigMap utterance_map_;
    std::string utterance_identify_;
    CommonHeaderLinesCache utterance_headers_;  // values read once per utterance
    std::string utterance_url_;                 // where its pieces go
    ConfigMap utterance_task_base_;             // TaskConfigBase of utterance_map_
    // The dialog context the last piece carries: the caller replaces dialog_context_ when the
    // result arrives, which a service may send before the worker has sent the last piece.
    std::string utterance_context_;
    int utterance_headers_rc_ = 0;
    int request_counter_ = 0;
    std::unique_ptr<CurlConcurrencyHttp> realtime_http_;

    // What the session's usage record holds.
    std::string usage_config_;
    long long request_ms_ = 0;
    long long processing_ms_ = 0;
    // Kept as the calls handed it over, joined once at stop: one growing buffer would be
    // copied again and again over a long session.
    std::vector<std::string> usage_audio_;
};

}  // namespace kwo
