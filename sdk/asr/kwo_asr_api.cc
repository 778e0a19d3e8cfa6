// The exported kwo_asr_ functions: each finds the SDK object and routes the call; nothing
// here throws across the C boundary.
#include <chrono>
#include <memory>
#include <mutex>
#include <new>

#include "sdk/asr/asr_sdk.h"
#include "sdk/asr/request_serial.h"
#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_asr.h"

namespace {

using kwo::AsrSdk;
using kwo::kTagAsr;

// The process-wide SDK object. Calls hold their own reference, so a release on one thread
// never destroys it under a call running on another.
std::mutex g_sdk_mutex;
std::shared_ptr<AsrSdk> g_sdk;
// Serializes kwo_asr_init with kwo_asr_release, including the release's wait for the last
// plug-in calls and its dropping of the object: an init must neither bind a library that
// the release is about to unload nor initialize an object that is being dropped. Taken
// before the object is looked up, and only by these two.
std::mutex g_lifecycle_mutex;

std::shared_ptr<AsrSdk> Sdk() {
    std::lock_guard<std::mutex> lock(g_sdk_mutex);
    if (!g_sdk) g_sdk.reset(new (std::nothrow) AsrSdk);
    return g_sdk;
}

// Runs `body` on the SDK object; out of memory and escaping exceptions become codes.
template <typename Body>
int WithSdk(Body body) {
    try {
        std::shared_ptr<AsrSdk> sdk = Sdk();
        if (!sdk) return KWO_ERR_NO_MEMORY;
        return body(*sdk);
    } catch (const std::bad_alloc&) {
        return KWO_ERR_NO_MEMORY;
    } catch (...) {
        return KWO_ERR_INVALID_ARG;
    }
}

constexpr uint32_t kMaxVoicePerCall = 320000;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int kwo_asr_init(const char* config) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_init");
    std::lock_guard<std::mutex> lifecycle(g_lifecycle_mutex);
    return WithSdk([&](AsrSdk& sdk) { return sdk.Init(config); });
}

int kwo_asr_release(void) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_release");
    std::lock_guard<std::mutex> lifecycle(g_lifecycle_mutex);
    return WithSdk([&](AsrSdk& sdk) {
        int rc = sdk.Release();
        if (rc == 0) {
            // A later kwo_asr_init starts from a fresh object.
            std::lock_guard<std::mutex> lock(g_sdk_mutex);
            if (g_sdk.get() == &sdk) g_sdk.reset();
        }
        return rc;
    });
}

int kwo_asr_session_start(const char* config, int* session_id) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_session_start");
    return WithSdk([&](AsrSdk& sdk) { return sdk.StartSession(config, session_id); });
}

int kwo_asr_recog(int session_id, const void* voice, uint32_t voice_length, const char* config,
                  const char* grammar, AsrRecogResult* result) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_recog");
    const bool fetch = voice == nullptr || voice_length == 0;
    long long start = 0;
    if (fetch) {
        KWO_LOG(kwo::kLogTrace, "[%s][%s] AsrSdk::Recog(%d, 0x%x, %d)", kwo::kTagCommon,
                "AsrSdk::Recog", session_id,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(voice)),
                static_cast<int>(voice_length));
        start = NowMs();
    }
    if (voice_length > kMaxVoicePerCall) return KWO_ERR_VOICE_TOO_LONG;
    int rc = WithSdk([&](AsrSdk& sdk) {
        return sdk.Recog(session_id, voice, voice_length, config, grammar, result);
    });
    if (fetch) {
        KWO_LOG(kwo::kLogTrace, "[%s][%s] AsrSdk::Recog(%d, 0x%x, %d) use_time:%d ret:%d",
                kwo::kTagCommon, "AsrSdk::Recog", session_id,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(voice)),
                static_cast<int>(voice_length), static_cast<int>(NowMs() - start), rc);
    }
    return rc;
}

int kwo_asr_free_recog_result(AsrRecogResult* result) { return AsrSdk::FreeRecogResult(result); }

int kwo_asr_session_stop(int session_id) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_session_stop");
    return WithSdk([&](AsrSdk& sdk) { return sdk.StopSession(session_id); });
}

int kwo_asr_task_cancel(int session_id) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_task_cancel");
    return WithSdk([&](AsrSdk& sdk) { return sdk.TaskCancel(session_id); });
}

int kwo_asr_confirm(int session_id, const AsrConfirmInfo* info) {
    return WithSdk([&](AsrSdk& sdk) { return sdk.ConfirmResult(session_id, info); });
}

int kwo_asr_voice_check(int session_id, int flag, const void* voice, uint32_t voice_length,
                        const char* config, AsrVoiceCheckResult* result) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_voice_check");
    return WithSdk([&](AsrSdk& sdk) {
        return sdk.VoiceCheck(session_id, flag, voice, voice_length, config, result);
    });
}

int kwo_asr_load_grammar(const char* config, const char* grammar, uint32_t* grammar_id) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_load_grammar");
    return WithSdk([&](AsrSdk& sdk) { return sdk.LoadGrammar(config, grammar, grammar_id); });
}

int kwo_asr_unload_grammar(uint32_t grammar_id) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_unload_grammar");
    return WithSdk([&](AsrSdk& sdk) { return sdk.UnloadGrammar(grammar_id); });
}

int kwo_asr_save_compiled_grammar(uint32_t grammar_id, const char* file_name) {
    kwo::ScopedEnterLeave trace(kTagAsr, "kwo_asr_save_compiled_grammar");
    return WithSdk([&](AsrSdk& sdk) { return sdk.SaveGrammar(grammar_id, file_name); });
}

int kwo_asr_upload_user_history(void) { return KWO_SUCCESS; }

int kwo_asr_get_request_serial_number(void) { return kwo::NextRequestSerialNumber(); }
