/* kwo_asr_recorder: records the sound card and recognizes what it hears through kwo_asr,
 * reporting through callbacks while it records.
 *
 *   static void on_result(int event, AsrRecogResult *result, void *user) {
 *       if (result && result->count) puts(result->items[0].text);
 *   }
 *   AsrRecorderCallbacks cb = {0};
 *   cb.recog_finish = on_result;
 *   kwo_init("...");                                        // kwo_sys first
 *   kwo_asr_recorder_init("initCapkeys=asr.local.freetalk,datapath=...", &cb);
 *   kwo_asr_recorder_start("capkey=asr.local.freetalk,realtime=yes", NULL);
 *   ...                                   // the words arrive when the speaker pauses
 *   kwo_asr_recorder_stop_and_recog();    // or let the end of speech stop it
 *   kwo_asr_recorder_release();
 *
 * Configuration texts are "key=value" pairs joined by ","; keys are case-insensitive.
 * Start keys of the recorder itself: capkey (absent: record and deliver voice data without
 * recognizing), encode (default speex), realtime (default yes), continuous (yes: deliver a
 * result at every end of speech and keep recording), audioformat (pcm16k16bit, the default,
 * or pcm8k16bit), deviceid (input device number; default the system's). The other keys go
 * to kwo_asr unchanged. A start text may hold a second, cloud configuration after "#" for a
 * double-channel session.
 *
 * The environment variable KWO_RECORDER_WAV, when it names a WAVE file, replaces the sound
 * card by that file played at real-time pace; at its end the device closes as if unplugged.
 *
 * Every function returns one of the KWO_RECORDER_* codes and never throws. There is one
 * recorder per process. The functions may be called from any thread.
 *
 * Callbacks: every callback of a recording (the events, voice data, results, and the errors
 * of a recognition) runs on the library's record thread, in the order things happened; the
 * errors of init, start and the grammar calls run on the caller's thread before the call
 * returns. Callbacks never run two at a time. A callback may call every function but
 * kwo_asr_recorder_release (refused with KWO_RECORDER_IN_CALLBACK); what each does there is
 * written beside it. Inside a callback no function waits for another thread of the library;
 * outside, only a start (for the previous stop or cancel) and release (for the record
 * thread) wait.
 *
 * Events of one recording, in order: BEGIN_RECORD; BEGIN_RECOGNIZE when kwo_asr finds the
 * end of speech (at most once per utterance); END_RECORD; then, for a stop or the end of
 * speech, one RECOGNIZE_COMPLETE (or one error callback with RECORDER_EVENT_ENGINE_ERROR),
 * or nothing for a cancel; and last TASK_FINISH. A continuous session raises
 * BEGIN_RECOGNIZE and RECOGNIZE_COMPLETE at every end of speech while it records.
 * RECORDER_EVENT_RECOGNIZE_PROCESS may come between them, and RECORDER_EVENT_ENGINE_ERROR as
 * an event when a real-time call or a confirm fails.
 *
 * Memory: a result handed to a callback belongs to the library and is valid only during
 * the call; voice data likewise. */
#ifndef KWO_ASR_RECORDER_H
#define KWO_ASR_RECORDER_H

#include <stdint.h>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_export.h"

KWO_EXTERN_C_BEGIN

/* Results of the kwo_asr_recorder_* functions. */
enum KwoRecorderCode {
    KWO_RECORDER_SUCCESS = 0,
    KWO_RECORDER_NOT_INIT = 1,
    KWO_RECORDER_ALREADY_INIT = 2,
    KWO_RECORDER_ALREADY_RECORDING = 3,
    KWO_RECORDER_NOT_RECORDING = 4,       /* stop or cancel before start */
    KWO_RECORDER_NO_MEMORY = 5,
    KWO_RECORDER_FAILED = 6,              /* the device or a kwo_asr call failed */
    KWO_RECORDER_CONFIG_INVALID = 7,      /* a configuration text could not be parsed */
    KWO_RECORDER_IN_CALLBACK = 8          /* refused inside a callback, where it would wait
                                             for the thread that runs the callback; nothing
                                             was changed */
};

/* Events of the callbacks. Values 1, 2, 3, 9, 10 and 11 are never raised by this library. */
typedef enum RECORDER_EVENT {
    RECORDER_EVENT_BEGIN_RECORD = 0,      /* the device opened */
    RECORDER_EVENT_HAVING_VOICE = 1,
    RECORDER_EVENT_NO_VOICE_INPUT = 2,
    RECORDER_EVENT_BUFF_FULL = 3,
    RECORDER_EVENT_END_RECORD = 4,        /* the device closed */
    RECORDER_EVENT_BEGIN_RECOGNIZE = 5,   /* kwo_asr found the end of speech */
    RECORDER_EVENT_RECOGNIZE_COMPLETE = 6,/* with the final result */
    RECORDER_EVENT_ENGINE_ERROR = 7,      /* a kwo_asr call failed */
    RECORDER_EVENT_DEVICE_ERROR = 8,      /* the device could not be prepared or opened */
    RECORDER_EVENT_MALLOC_ERROR = 9,
    RECORDER_EVENT_INTERRUPTED = 10,
    RECORDER_EVENT_PERMISSION_DENIED = 11,
    RECORDER_EVENT_TASK_FINISH = 12,      /* a stop-and-recognize or cancel task ended */
    RECORDER_EVENT_RECOGNIZE_PROCESS = 13 /* with an intermediate result */
} RECORDER_EVENT;

typedef void (*AsrRecorderEventCallback)(RECORDER_EVENT event, void *user_data);
/* The return value is not used. */
typedef int (*AsrRecorderVoiceDataCallback)(const void *data, uint32_t length, void *user_data);
typedef void (*AsrRecorderResultCallback)(RECORDER_EVENT event, AsrRecogResult *result,
                                          void *user_data);
/* `code` is the kwo_asr code of the failed call, or -1 for a device error. */
typedef void (*AsrRecorderErrorCallback)(RECORDER_EVENT event, int code, void *user_data);

/* The caller's callbacks, copied by kwo_asr_recorder_init. A NULL function is skipped. */
typedef struct AsrRecorderCallbacks {
    AsrRecorderEventCallback event;
    void *event_user_data;
    AsrRecorderVoiceDataCallback voice_data;
    void *voice_data_user_data;
    AsrRecorderResultCallback recog_finish;   /* RECORDER_EVENT_RECOGNIZE_COMPLETE */
    void *recog_finish_user_data;
    AsrRecorderErrorCallback error;
    void *error_user_data;
    AsrRecorderResultCallback recog_process;  /* RECORDER_EVENT_RECOGNIZE_PROCESS */
    void *recog_process_user_data;
} AsrRecorderCallbacks;

/* Prepares the device and starts the record thread. With "initCapkeys" in `config` it also
 * runs kwo_asr_init with the whole text. `callbacks` may be NULL (nothing is reported).
 * KWO_RECORDER_FAILED while a release runs (on another thread, or in a callback the
 * release raised); init again once it returned.
 * From a callback: KWO_RECORDER_ALREADY_INIT, as the recorder is initialized. */
KWO_API int kwo_asr_recorder_init(const char *config, const AsrRecorderCallbacks *callbacks);

/* Opens a recognition session (when "capkey" is given) and the device. `grammar` (may be
 * NULL) goes with every recognition of the session. While a stop or cancel has not yet
 * ended with RECORDER_EVENT_TASK_FINISH, the start waits for it, so that the final
 * recognition runs on the session it belongs to. A failure is also reported to the error
 * callback, on this thread, after the start let go of everything (a new start from there
 * is taken).
 * From a callback: it never waits. While a stop or cancel task is pending it returns
 * KWO_RECORDER_IN_CALLBACK and changes nothing; start from the TASK_FINISH callback
 * instead, which is the first callback after that task in which a start is taken. */
KWO_API int kwo_asr_recorder_start(const char *config, const char *grammar);

/* Closes the device; the record thread recognizes what was recorded, reports the result
 * and ends with RECORDER_EVENT_TASK_FINISH. When the end of speech ended the recording
 * first, it returns KWO_RECORDER_NOT_RECORDING: the utterance has its one final result.
 * From a callback: the same; it returns at once. */
KWO_API int kwo_asr_recorder_stop_and_recog(void);

/* Closes the device and cancels the recognition; ends with RECORDER_EVENT_TASK_FINISH,
 * without a result. From a callback: the same; it returns at once. */
KWO_API int kwo_asr_recorder_cancel(void);

/* Confirms the last result; `info` or its text may be NULL or empty, which confirms the
 * text given earlier. It only stores the text and wakes the record thread, which passes it
 * to kwo_asr_confirm when it is next free (a failure raises RECORDER_EVENT_ENGINE_ERROR);
 * it never waits for a recognition. Nothing is done when no kwo_asr session wrapper
 * exists. From a callback: the same. */
KWO_API int kwo_asr_recorder_confirm(const AsrConfirmInfo *info);

/* kwo_asr_load_grammar and kwo_asr_unload_grammar through the recorder. From a callback:
 * the same. */
KWO_API int kwo_asr_recorder_load_grammar(const char *config, const char *grammar,
                                          uint32_t *grammar_id);
KWO_API int kwo_asr_recorder_unload_grammar(uint32_t grammar_id);

/* Cancels a recording (its END_RECORD and TASK_FINISH are still reported, on the record
 * thread, before this returns), stops the record thread, releases kwo_asr when the
 * recorder initialised it, and forgets the callbacks; no callback runs after it returned.
 * KWO_RECORDER_NOT_INIT when no recorder exists. Calls on other threads meanwhile return
 * KWO_RECORDER_NOT_INIT.
 * From a callback: KWO_RECORDER_IN_CALLBACK, and nothing changes (the release would wait for
 * the thread the callback runs on); release after the callback returned. */
KWO_API int kwo_asr_recorder_release(void);

KWO_EXTERN_C_END

#endif /* KWO_ASR_RECORDER_H */
