/* The dictation client library "msc" as the program binds it: five functions found by name
 * in libmsc.so, and the status values and error codes the program relies on.
 *
 *   MSPLogin(NULL, NULL, "appid = 7d31b0e4, work_dir = .");
 *   int err;
 *   const char *session = QISRSessionBegin(NULL, "sub = iat, ..., sample_rate = 16000", &err);
 *   QISRAudioWrite(session, pcm, bytes, MSC_AUDIO_SAMPLE_FIRST, &ep, &rec);   ... CONTINUE ...
 *   QISRAudioWrite(session, NULL, 0, MSC_AUDIO_SAMPLE_LAST, &ep, &rec);
 *   while (rec != MSC_REC_STATUS_COMPLETE) { text = QISRGetResult(session, &rec, 0, &err); ... }
 *   QISRSessionEnd(session, "normal");
 *
 * Audio is 16-bit mono PCM at the session's "sample_rate". Texts returned belong to the
 * library: a result stays valid until the next call on the same session, a session id until
 * QISRSessionEnd. One session at a time may be open; its calls may come from several threads
 * but not at the same time. */
#ifndef MSC_API_H
#define MSC_API_H

#ifdef __cplusplus
extern "C" {
#endif

/* Audio status passed with each write. */
enum {
    MSC_AUDIO_SAMPLE_FIRST = 1,
    MSC_AUDIO_SAMPLE_CONTINUE = 2,
    MSC_AUDIO_SAMPLE_LAST = 4
};

/* Endpoint status returned by a write. */
enum {
    MSC_EP_LOOKING_FOR_SPEECH = 0,
    MSC_EP_IN_SPEECH = 1,
    MSC_EP_AFTER_SPEECH = 3   /* the end of speech was found (or no speech within vad_bos) */
};

/* Recognition status returned by a write or a result fetch. */
enum {
    MSC_REC_STATUS_SUCCESS = 0,    /* a result can be fetched now */
    MSC_REC_STATUS_INCOMPLETE = 2, /* nothing to fetch yet */
    MSC_REC_STATUS_COMPLETE = 5    /* the result is complete */
};

/* Error codes named by the program; others may occur. */
enum {
    MSC_SUCCESS = 0,
    MSC_ERROR_NET_TIMEOUT = 10114,   /* the recognition service could not be reached */
    MSC_ERROR_NO_SPEECH = 10118,     /* no speech was heard */
    MSC_ERROR_SESSION_EXPIRED = 12007 /* the session outlived the service's limit; begin anew */
};

/* Further error codes of this library (see outside/msc/README.md for when each occurs). */
enum {
    MSC_ERROR_OUT_OF_MEMORY = 10101,      /* an allocation failed */
    MSC_ERROR_INVALID_PARAMETERS = 10106, /* a parameter text does not parse, lacks "appid" or
                                             holds a value the library does not support */
    MSC_ERROR_INVALID_ARGUMENT = 10107,   /* a null pointer, an unknown audio status, or audio
                                             written after the last block */
    MSC_ERROR_INVALID_HANDLE = 10108,     /* the session id is not that of the open session */
    MSC_ERROR_NOT_LOGGED_IN = 10110,      /* a session was begun before a successful MSPLogin */
    MSC_ERROR_BUSY = 10129,               /* a session is open already */
    MSC_ERROR_RECOGNITION_FAILED = 10160  /* the recognizer failed on the audio, or its text
                                             could not be converted */
};

int MSPLogin(const char *user, const char *password, const char *params);
const char *QISRSessionBegin(const char *grammar_list, const char *params, int *error_code);
int QISRAudioWrite(const char *session_id, const void *wave_data, unsigned int wave_length,
                   int audio_status, int *endpoint_status, int *recog_status);
const char *QISRGetResult(const char *session_id, int *recog_status, int wait_time,
                          int *error_code);
int QISRSessionEnd(const char *session_id, const char *hints);

#ifdef __cplusplus
}
#endif

#endif /* MSC_API_H */
