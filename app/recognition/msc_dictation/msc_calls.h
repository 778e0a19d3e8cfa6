#pragma once
// The five calls of the msc dictation client library, as the speech recognizer makes them.
// The program binds the real library (msc_library.h); tests hand a scripted double for the
// codes a real service gives only rarely. Texts returned belong to the library, with the
// lifetimes its header gives (a result until the next call on the session, a session id
// until the session ends).
#include "outside/msc/include/msc_api.h"

namespace parlomo {

class MscCalls {
public:
    virtual ~MscCalls() = default;
    virtual int Login(const char* user, const char* password, const char* params) = 0;
    virtual const char* SessionBegin(const char* grammar_list, const char* params, int* error_code) = 0;
    virtual int AudioWrite(const char* session_id, const void* data, unsigned int length, int audio_status,
                           int* endpoint_status, int* recog_status) = 0;
    virtual const char* GetResult(const char* session_id, int* recog_status, int wait_time, int* error_code) = 0;
    virtual int SessionEnd(const char* session_id, const char* hints) = 0;
};

}  // namespace parlomo
