/* kwo_asr: speech recognition through engine plug-ins chosen by capability key.
 *
 *   kwo_init("...");                                   // kwo_sys first
 *   kwo_asr_init("datapath=/usr/share/pocketsphinx/model,initCapkeys=asr.local.freetalk");
 *   int session;
 *   kwo_asr_session_start("capkey=asr.local.freetalk", &session);
 *   AsrRecogResult result;
 *   if (kwo_asr_recog(session, pcm, pcm_bytes, NULL, NULL, &result) == 0 && result.count)
 *       puts(result.items[0].text);
 *   kwo_asr_free_recog_result(&result);
 *   kwo_asr_session_stop(session);
 *   kwo_asr_release();
 *
 * Every function returns an int code (kwo_errors.h), 0 for success, and never throws.
 * Configuration strings are "key=value" pairs joined by ","; keys are case-insensitive,
 * values are not. NULL configuration strings are empty.
 *
 * Threads: every function may be called from any thread. A session is used by one thread
 * at a time; different sessions run in parallel. kwo_asr_task_cancel may be called from
 * another thread while a recognition of the same session waits. A call on a session from
 * another thread while its kwo_asr_session_stop runs is answered 16 without reaching the
 * engine, and the stop waits for calls already in the engine (cancelling a recognition)
 * before it ends the engine session. kwo_asr_init and kwo_asr_release are serialized by the
 * library.
 *
 * Plug-ins: kwo_asr calls engine plug-ins (kwo_asr_plugin.h) and has no callbacks of its
 * own. From inside a plug-in function, or from a plug-in's own threads, only
 * kwo_asr_get_request_serial_number may be called (and the two that touch no SDK state,
 * kwo_asr_free_recog_result and kwo_asr_upload_user_history); any other function called
 * from there may wait for the very call it is made from (a release waits for running
 * plug-in calls, a stop for the calls on its session).
 *
 * Memory: the caller owns the AsrRecogResult record (usually on its stack) but not its
 * items and texts, which kwo_asr allocated; they go back through kwo_asr_free_recog_result.
 * The voice returned by kwo_asr_voice_check belongs to the session. */
#ifndef KWO_ASR_H
#define KWO_ASR_H

#include <stdint.h>

#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_export.h"

KWO_EXTERN_C_BEGIN

/* One candidate. `text` is NUL-terminated (UTF-8 for the cloud engine), never NULL. */
typedef struct AsrRecogResultItem {
    uint32_t score;
    char *text;
} AsrRecogResultItem;

/* Candidates in the engine's order. `items` is NULL when `count` is 0. */
typedef struct AsrRecogResult {
    AsrRecogResultItem *items;
    uint32_t count;
} AsrRecogResult;

/* The text the user accepted, NUL-terminated, shorter than 2048 bytes with its terminator. */
typedef struct AsrConfirmInfo {
    char *text;
} AsrConfirmInfo;

/* Status values of the voice check. */
enum AsrVoiceCheckStatus {
    ASR_VOICE_CHECK_CONTINUE = 0,   /* nothing decided yet, send more */
    ASR_VOICE_CHECK_END_BY_CALLER = 1, /* flag 2 ended the audio, or no data was sent */
    ASR_VOICE_CHECK_BUFFER_FULL = 2,/* maxseconds reached */
    ASR_VOICE_CHECK_BEGIN = 3,      /* voice start found */
    ASR_VOICE_CHECK_END = 4,        /* voice end found */
    ASR_VOICE_CHECK_NO_VOICE = 5    /* no voice within the head time */
};

/* Flags of kwo_asr_voice_check. */
enum AsrVoiceCheckFlag {
    ASR_VOICE_CHECK_FLAG_START = 0,
    ASR_VOICE_CHECK_FLAG_CONTINUE = 1,
    ASR_VOICE_CHECK_FLAG_END = 2
};

/* Output of kwo_asr_voice_check. `voice` (16-bit samples) is owned by the session's
 * detector and stays valid until the session's next voice check or its end; it is
 * reported once the check has finished (status 1, 2, 4 or 5) after voice began. */
typedef struct AsrVoiceCheckResult {
    int32_t status;
    const int16_t *voice;
    int32_t length; /* bytes */
} AsrVoiceCheckResult;

/* Keys: datapath, fileflag (none|android_so), initCapkeys (";"-separated keys whose
 * engines are loaded now). 100 before kwo_init, 201 when already initialized.
 * Any thread; not from a plug-in. Waits for a kwo_asr_release running on another thread. */
KWO_API int kwo_asr_init(const char *config);
/* Unloads every engine and frees the SDK; a later kwo_asr_init starts afresh.
 * 200 when not initialized. 18 while sessions are open, and the SDK stays usable: a session
 * counts as open from the start of its kwo_asr_session_start until its kwo_asr_session_stop
 * has returned, so 18 also comes while a start or a stop is still running in its engine,
 * and while a recognition, cancel or confirm runs on a session being stopped (the stop
 * waits for them). Never unloads an engine under a running call: it waits, without
 * blocking other threads' calls, for grammar calls still in their engine; meanwhile and
 * afterwards other calls answer 200. A kwo_nlu release failure is returned unchanged and
 * the SDK stays usable.
 * Any thread; not from a plug-in (it would wait for the call it is made from). */
KWO_API int kwo_asr_release(void);

/* Opens a session on the engine that `capkey` names; writes its id. A string holding "#"
 * opens a double-channel session: a local and a cloud channel, each configured by its own
 * part, both with realtime=yes; the better result wins by score and time. 200 also while a
 * kwo_asr_release is under way. Any thread; not from a plug-in. */
KWO_API int kwo_asr_session_start(const char *config, int *session_id);
/* Feeds audio and/or obtains a result. With realtime=no one call carries all the audio
 * (at most 320000 bytes, else 217) and returns the result. With realtime=yes calls with
 * audio return 211 (send more) or 214 (end of speech), and a call with NULL audio and
 * length 0 returns the result. `result` is cleared first; free it with
 * kwo_asr_free_recog_result. `grammar` may be NULL. 16 once the session's stop has begun;
 * a double-channel fetch that a stop overtakes returns 16 too.
 * Any thread, one at a time per session; not from a plug-in. */
KWO_API int kwo_asr_recog(int session_id, const void *voice, uint32_t voice_length,
                          const char *config, const char *grammar, AsrRecogResult *result);
/* Frees items and texts, sets items NULL and count 0. 1 for NULL; an empty record is fine.
 * Any thread, also from a plug-in: it touches nothing but the record. */
KWO_API int kwo_asr_free_recog_result(AsrRecogResult *result);
/* Ends the session: from its start no other call on it reaches the engine (they answer 16);
 * a running recognition is cancelled, and the calls already in the engine are waited for
 * before the engine's stop runs. The id stays taken until then, and is free afterwards even
 * when the engine's stop failed (its code is returned; the session is not stopped again).
 * 16 for an invalid id, or when another stop of the session has already begun.
 * Any thread; not from a plug-in (it would wait for the call it is made from). */
KWO_API int kwo_asr_session_stop(int session_id);
/* Cancels the session's running recognition; a waiting kwo_asr_recog returns soon.
 * 16 once the session's stop has begun. Any thread, also while a recognition of the same
 * session runs on another; not from a plug-in. */
KWO_API int kwo_asr_task_cancel(int session_id);
/* 16 once the session's stop has begun. Any thread, one at a time per session; not from a
 * plug-in. */
KWO_API int kwo_asr_confirm(int session_id, const AsrConfirmInfo *info);
/* Voice activity check on 16-bit PCM. flag 0 starts (and takes the configuration:
 * audioformat, vadmode, vadhead, vadtail, vadThreshold, maxseconds), 1 continues, 2 ends.
 * The length must be even and non-zero. 22 on a real-time session; 16 once the session's
 * stop has begun. Any thread, one at a time per session; not from a plug-in. */
KWO_API int kwo_asr_voice_check(int session_id, int flag, const void *voice,
                                uint32_t voice_length, const char *config,
                                AsrVoiceCheckResult *result);
/* Keys: capkey (required), grammartype (jsgf|wordlist|lm|wfst), isfile (yes: `grammar` is
 * a file name). Writes the grammar id to use as grammarid in a session. A kwo_asr_release
 * arriving meanwhile waits for the grammar call to return.
 * Any thread; not from a plug-in. The same for the next two. */
KWO_API int kwo_asr_load_grammar(const char *config, const char *grammar,
                                 uint32_t *grammar_id);
KWO_API int kwo_asr_unload_grammar(uint32_t grammar_id);
KWO_API int kwo_asr_save_compiled_grammar(uint32_t grammar_id, const char *file_name);
/* Does nothing; 0. Any thread, also from a plug-in. */
KWO_API int kwo_asr_upload_user_history(void);
/* 1, 2, ... 59999, 0, 1, ...: one process-wide counter, also before kwo_asr_init and after
 * kwo_asr_release. Any thread; a plug-in may call it from inside any of its functions and
 * from its own threads (the cloud engine stamps each request with it). */
KWO_API int kwo_asr_get_request_serial_number(void);

KWO_EXTERN_C_END

#endif /* KWO_ASR_H */
