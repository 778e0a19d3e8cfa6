#pragma once
// The state behind the library's five entry points: the login, the recognizer registry of
// the login's model folder, and the one open session. The entry points are plain C over a
// single process-wide instance of this (the interface has no handle to hang it on); here
// it is an ordinary object, so that it can be built and dropped like any other.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "outside/msc/dictation_session.h"
#include "outside/msc/login_settings.h"
#include "outside/speech_recognizer/recognizer_registry.h"

namespace msc {

class DictationLibrary {
public:
    // Each returns an error code of msc_api.h (or sets it through `error_code`).
    int Login(const char* params);
    // The id of the new session, or null with the cause in `error_code`.
    const char* SessionBegin(const char* params, int* error_code);
    int AudioWrite(const char* session_id, const void* data, unsigned int bytes, int audio_status,
                   int* endpoint_status, int* recog_status);
    const char* GetResult(const char* session_id, int* recog_status, int wait_ms, int* error_code);
    int SessionEnd(const char* session_id, const char* hints);

private:
    // With mutex_ held: the open session when `session_id` names it, else null.
    DictationSession* FindLocked(const char* session_id);

    std::mutex mutex_;  // the calls come from several threads, one at a time
    std::optional<LoginSettings> login_;
    // Rebuilt when a login names another model folder; sessions keep the one they began with.
    std::shared_ptr<speech::RecognizerRegistry> registry_;
    std::filesystem::path registry_root_;
    std::unique_ptr<DictationSession> session_;
    uint64_t sessions_begun_ = 0;
};

}  // namespace msc
