/*
 * Holds the login, a recognizer registry built for the login's model folder, and at most one open
 * session, all behind one mutex that every call takes. Login parses its settings and rebuilds the
 * registry only when the model folder changes. SessionBegin requires a login and no open session,
 * and gives the session a source that fetches the dictation recognizer from the registry current
 * at that moment. AudioWrite and GetResult find the session by id and forward to it under the
 * lock; SessionEnd detaches the session under the lock and destroys it after releasing the lock.
 */
#include "outside/msc/dictation_library.h"

#include <glog/logging.h>

#include <cstring>

#include "outside/msc/include/msc_api.h"
#include "outside/msc/session_settings.h"
#include "outside/speech_recognizer/english_model.h"

namespace msc {

namespace {

// Every session language ("en_us", "zh_cn", ...) is heard with the one installed model.
constexpr char kDictation[] = "dictation";

}  // namespace

int DictationLibrary::Login(const char* params) {
    LoginSettings settings;
    std::string error;
    // A refused login leaves any earlier login and registry in place.
    if (params == nullptr || !ParseLoginSettings(params, &settings, &error)) {
        LOG(WARNING) << "msc: login refused: " << (params == nullptr ? "no parameters" : error);
        return MSC_ERROR_INVALID_PARAMETERS;
    }
    std::lock_guard lock(mutex_);
    // Logging in again with the same folder keeps the registry that was already built.
    if (!registry_ || registry_root_ != settings.model_root) {
        auto registry = std::make_shared<speech::RecognizerRegistry>();
        speech::AddEnglishModel(registry.get(), settings.model_root);
        // Every session asks for "dictation", which is mapped here to the English model.
        registry->Assign(kDictation, speech::kEnglishModel);
        registry_ = std::move(registry);
        registry_root_ = settings.model_root;
    }
    login_ = std::move(settings);
    return MSC_SUCCESS;
}

const char* DictationLibrary::SessionBegin(const char* params, int* error_code) {
    std::lock_guard lock(mutex_);
    if (!login_) {
        *error_code = MSC_ERROR_NOT_LOGGED_IN;
        return nullptr;
    }
    if (session_) {
        *error_code = MSC_ERROR_BUSY;
        return nullptr;
    }
    SessionSettings settings;
    std::string error;
    // Null parameters are allowed and keep the default settings.
    if (params != nullptr && !ParseSessionSettings(params, &settings, &error)) {
        LOG(WARNING) << "msc: session refused: " << error;
        *error_code = MSC_ERROR_INVALID_PARAMETERS;
        return nullptr;
    }
    std::shared_ptr<speech::RecognizerRegistry> registry = registry_;
    // The lambda holds its own reference, so a later login with another folder does not change the
    // registry this session uses.
    RecognizerSource source = [registry](std::string* cause) { return registry->Get(kDictation, cause); };
    // The counter keeps ids distinct within the object; the first session is msc-session-1.
    session_ = std::make_unique<DictationSession>("msc-session-" + std::to_string(++sessions_begun_), settings,
                                                  std::move(source));
    *error_code = MSC_SUCCESS;
    // Points into the session's id string and stays valid until SessionEnd destroys the session.
    return session_->id().c_str();
}

DictationSession* DictationLibrary::FindLocked(const char* session_id) {
    // Ids are compared by content, so the caller may pass a copy of the returned string.
    if (session_id == nullptr || !session_ || session_->id() != session_id) return nullptr;
    return session_.get();
}

int DictationLibrary::AudioWrite(const char* session_id, const void* data, unsigned int bytes, int audio_status,
                                 int* endpoint_status, int* recog_status) {
    if (endpoint_status == nullptr || recog_status == nullptr) return MSC_ERROR_INVALID_ARGUMENT;
    std::lock_guard lock(mutex_);
    DictationSession* session = FindLocked(session_id);
    if (session == nullptr) return MSC_ERROR_INVALID_HANDLE;
    return session->Write(data, bytes, audio_status, endpoint_status, recog_status);
}

const char* DictationLibrary::GetResult(const char* session_id, int* recog_status, int wait_ms, int* error_code) {
    if (recog_status == nullptr) {
        if (error_code != nullptr) *error_code = MSC_ERROR_INVALID_ARGUMENT;
        return nullptr;
    }
    int ignored = 0;
    if (error_code == nullptr) error_code = &ignored;
    std::lock_guard lock(mutex_);
    DictationSession* session = FindLocked(session_id);
    if (session == nullptr) {
        *error_code = MSC_ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // The library lock stays held while the session waits up to wait_ms, so other calls on this
    // object wait too.
    return session->GetResult(recog_status, wait_ms, error_code);
}

int DictationLibrary::SessionEnd(const char* session_id, const char* hints) {
    std::unique_ptr<DictationSession> ended;
    {
        std::lock_guard lock(mutex_);
        if (FindLocked(session_id) == nullptr) return MSC_ERROR_INVALID_HANDLE;
        ended = std::move(session_);
    }
    VLOG(1) << "msc session " << ended->id() << " ended: " << (hints == nullptr ? "" : hints);
    // Dropped outside the lock: it may wait for a recognition to finish.
    ended.reset();
    return MSC_SUCCESS;
}

}  // namespace msc
