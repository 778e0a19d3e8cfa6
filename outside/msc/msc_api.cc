// The five exported entry points: plain C over the library's one DictationLibrary. Nothing
// thrown inside crosses them; an allocation failure becomes MSC_ERROR_OUT_OF_MEMORY.
#include "outside/msc/include/msc_api.h"

#include <glog/logging.h>

#include <exception>
#include <new>

#include "outside/msc/dictation_library.h"

#define MSC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The interface keeps its state in the library, as the program expects of it; built on
// first use and dropped when the library is unloaded (ending an open session).
msc::DictationLibrary& Library() {
    static msc::DictationLibrary library;
    return library;
}

template <typename Call>
int Guarded(const char* what, Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        LOG(ERROR) << "msc: " << what << ": out of memory";
        return MSC_ERROR_OUT_OF_MEMORY;
    } catch (const std::exception& failure) {
        LOG(ERROR) << "msc: " << what << ": " << failure.what();
        return MSC_ERROR_OUT_OF_MEMORY;
    }
}

}  // namespace

MSC_EXPORT int MSPLogin(const char* /*user*/, const char* /*password*/, const char* params) {
    return Guarded("MSPLogin", [&] { return Library().Login(params); });
}

MSC_EXPORT const char* QISRSessionBegin(const char* /*grammar_list*/, const char* params, int* error_code) {
    const char* id = nullptr;
    const int error = Guarded("QISRSessionBegin", [&] {
        int code = MSC_SUCCESS;
        id = Library().SessionBegin(params, &code);
        return code;
    });
    if (error_code != nullptr) *error_code = error;
    return error == MSC_SUCCESS ? id : nullptr;
}

MSC_EXPORT int QISRAudioWrite(const char* session_id, const void* wave_data, unsigned int wave_length,
                              int audio_status, int* endpoint_status, int* recog_status) {
    return Guarded("QISRAudioWrite", [&] {
        return Library().AudioWrite(session_id, wave_data, wave_length, audio_status, endpoint_status,
                                    recog_status);
    });
}

MSC_EXPORT const char* QISRGetResult(const char* session_id, int* recog_status, int wait_time, int* error_code) {
    const char* text = nullptr;
    int code = MSC_SUCCESS;
    const int failure = Guarded("QISRGetResult", [&] {
        text = Library().GetResult(session_id, recog_status, wait_time, &code);
        return MSC_SUCCESS;
    });
    if (error_code != nullptr) *error_code = failure != MSC_SUCCESS ? failure : code;
    return failure == MSC_SUCCESS ? text : nullptr;
}

MSC_EXPORT int QISRSessionEnd(const char* session_id, const char* hints) {
    return Guarded("QISRSessionEnd", [&] { return Library().SessionEnd(session_id, hints); });
}
