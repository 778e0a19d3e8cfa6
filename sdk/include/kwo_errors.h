/* Error codes shared by kwo_sys, kwo_asr, its engine plug-ins, the recorder and kwo_nlu.
 *
 * Every SDK function returns one of these as an int, 0 meaning success. Codes are only
 * ever appended, never renumbered. kwo_get_error_info() (kwo_sys.h) has a text for each. */
#ifndef KWO_ERRORS_H
#define KWO_ERRORS_H

enum KwoErrorCode {
    KWO_ERR_NO_PLUGIN = -1,          /* no plug-in binding for the capability key */
    KWO_SUCCESS = 0,
    KWO_ERR_INVALID_ARG = 1,         /* null pointer, zero or odd length, flag out of range */
    KWO_ERR_NO_MEMORY = 2,
    KWO_ERR_CONFIG_INVALID = 3,      /* configuration syntax, value not allowed, out of range */
    KWO_ERR_CAPKEY_MISSING = 4,
    KWO_ERR_CAPKEY_PREFIX = 5,       /* capability key does not begin with "asr." */
    KWO_ERR_NO_DATAPATH = 6,         /* local capability key without datapath at init */
    KWO_ERR_AUDIO_FORMAT = 7,        /* audio format or voice detector mode not supported */
    KWO_ERR_CONNECT = 8,             /* cloud: connection failed */
    KWO_ERR_TIMEOUT = 9,             /* cloud: time-out */
    KWO_ERR_TRANSFER = 10,           /* cloud: transfer or reply parse failure */
    KWO_ERR_SERVICE_REFUSED = 11,    /* cloud: the service did not answer "Success" */
    KWO_ERR_SESSION_INVALID = 16,
    KWO_ERR_TOO_MANY_SESSIONS = 17,
    KWO_ERR_SESSIONS_OPEN = 18,      /* release while sessions are open */
    KWO_ERR_TOO_LONG = 20,           /* confirm text or audio too long */
    KWO_ERR_CODEC = 21,              /* cloud: audio codec missing or refused */
    KWO_ERR_NOT_SUPPORTED = 22,
    KWO_ERR_NO_ENGINE = 23,          /* engine library missing, incomplete or not loadable */
    KWO_ERR_SYS_NOT_INIT = 100,      /* kwo_sys not initialized */
    KWO_ERR_SYS_ALREADY_INIT = 101,  /* kwo_init called twice */
    KWO_ERR_SYS_NO_SERVICE_URL = 102,/* no cloud URL configured, or it does not fit */
    KWO_ERR_SYS_LOG_FILE = 103,      /* the log file cannot be opened */
    KWO_ERR_NOT_INIT = 200,          /* kwo_asr not initialized */
    KWO_ERR_ALREADY_INIT = 201,
    KWO_ERR_NO_RESULT_TOKEN = 202,   /* cloud: confirmation without token or URL */
    KWO_ERR_VAD_NOT_STARTED = 203,   /* voice check continued before it was started */
    KWO_ERR_GRAMMAR_TOO_LONG = 204,
    KWO_ERR_GRAMMAR_FILE = 207,      /* grammar file unreadable or empty */
    KWO_ERR_GRAMMAR_NOT_UTF8 = 208,
    KWO_ERR_GRAMMAR_INVALID = 209,   /* local engine: grammar does not compile */
    KWO_PROGRESS_CONTINUE = 211,     /* real time: audio taken, send more */
    KWO_PROGRESS_END_OF_SPEECH = 214,/* real time: end of speech found, fetch the result */
    KWO_ERR_NO_VOICE = 216,          /* no voice found in the audio */
    KWO_ERR_VOICE_TOO_LONG = 217,    /* more than 320000 bytes in one kwo_asr_recog call */
    KWO_ERR_RECOGNIZER = 218,        /* local engine: the recognizer failed */
    KWO_ERR_NLU_ALREADY_INIT = 701   /* kwo_nlu_init called twice (accepted by the core) */
};

#endif /* KWO_ERRORS_H */
