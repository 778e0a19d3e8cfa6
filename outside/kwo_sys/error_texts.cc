/*
 * Maps every SDK status code to a fixed English text for kwo_get_error_info. The table is an array
 * of code and text pairs searched from the front, so the first entry holding a code decides its
 * text, and a code found nowhere gets one shared fallback text. Every text is a string literal, so
 * a returned pointer stays valid for the life of the process and must not be freed.
 */
#include "sdk/include/kwo_sys.h"

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// One text for every code an SDK library returns (kwo_errors.h).
constexpr ErrorText kErrorTexts[] = {
    {KWO_ERR_NO_PLUGIN, "no engine plug-in for the capability key"},
    {KWO_SUCCESS, "success"},
    {KWO_ERR_INVALID_ARG, "invalid argument"},
    {KWO_ERR_NO_MEMORY, "out of memory"},
    {KWO_ERR_CONFIG_INVALID, "configuration string invalid"},
    {KWO_ERR_CAPKEY_MISSING, "capkey missing"},
    {KWO_ERR_CAPKEY_PREFIX, "capkey does not begin with asr."},
    {KWO_ERR_NO_DATAPATH, "local capkey but no datapath at init"},
    {KWO_ERR_AUDIO_FORMAT, "audio format or voice detector mode not supported"},
    {KWO_ERR_CONNECT, "connection to the service failed"},
    {KWO_ERR_TIMEOUT, "time-out"},
    {KWO_ERR_TRANSFER, "transfer failed or reply unreadable"},
    {KWO_ERR_SERVICE_REFUSED, "the service refused the request"},
    {KWO_ERR_SESSION_INVALID, "session id invalid"},
    {KWO_ERR_TOO_MANY_SESSIONS, "too many sessions"},
    {KWO_ERR_SESSIONS_OPEN, "sessions are still open"},
    {KWO_ERR_TOO_LONG, "text or audio too long"},
    {KWO_ERR_CODEC, "audio codec missing or refused"},
    {KWO_ERR_NOT_SUPPORTED, "operation not supported"},
    {KWO_ERR_NO_ENGINE, "engine library missing or incomplete"},
    {KWO_ERR_SYS_NOT_INIT, "kwo_sys not initialized"},
    {KWO_ERR_SYS_ALREADY_INIT, "kwo_sys already initialized"},
    {KWO_ERR_SYS_NO_SERVICE_URL, "no service URL configured"},
    {KWO_ERR_SYS_LOG_FILE, "log file cannot be opened"},
    {KWO_ERR_NOT_INIT, "kwo_asr not initialized"},
    {KWO_ERR_ALREADY_INIT, "kwo_asr already initialized"},
    {KWO_ERR_NO_RESULT_TOKEN, "no result to confirm"},
    {KWO_ERR_VAD_NOT_STARTED, "voice check not started"},
    {KWO_ERR_GRAMMAR_TOO_LONG, "grammar too long"},
    {KWO_ERR_GRAMMAR_FILE, "grammar file unreadable"},
    {KWO_ERR_GRAMMAR_NOT_UTF8, "grammar is not UTF-8"},
    {KWO_ERR_GRAMMAR_INVALID, "grammar invalid"},
    {KWO_PROGRESS_CONTINUE, "audio taken, send more"},
    {KWO_PROGRESS_END_OF_SPEECH, "end of speech found"},
    {KWO_ERR_NO_VOICE, "no voice found"},
    {KWO_ERR_VOICE_TOO_LONG, "voice data too long"},
    {KWO_ERR_RECOGNIZER, "recognizer failed"},
    {KWO_ERR_NLU_ALREADY_INIT, "kwo_nlu already initialized"},
};

}  // namespace

// A linear scan over the table. Any code not listed, including a caller's own codes, gets "unknown
// error" and never a null pointer; the tests compare against that fallback to prove each listed
// code has its own text.
const char* kwo_get_error_info(int code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    return "unknown error";
}
