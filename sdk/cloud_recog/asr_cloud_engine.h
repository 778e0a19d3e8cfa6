#pragma once
// One cloud recognition session: the engine handle the core holds for a session of a
// capability key containing "cloud". Checks the session's and each call's configuration,
// sends the audio to the cloud service and hands back its candidates, and reports the
// result the user accepted. One thread at a time per engine; CancelTask may come from
// another while Recog waits.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/cloud_recog/codec/encode_machine.h"
#include "sdk/cloud_recog/curl_http.h"
#include "sdk/cloud_recog/response/response_interface.h"
#include "sdk/common/config_map.h"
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

    // What the session's usage record holds.
    std::string usage_config_;
    long long request_ms_ = 0;
    long long processing_ms_ = 0;
    std::string usage_audio_;
};

}  // namespace kwo
