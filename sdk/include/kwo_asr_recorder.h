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
 * recorder per process. The functions may be called from any thread; callbacks run on the
 * library's record thread, on its device thread (begin and end of recording) or on the
 * caller's thread (errors of init, start and the grammar calls), never two at a time. A
 * callback must not call kwo_asr_recorder_release (it waits for the record thread).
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
    KWO_RECORDER_CONFIG_INVALID = 7       /* a configuration text could not be parsed */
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
 * runs kwo_asr_init with the whole text. `callbacks` may be NULL (nothing is reported). */
KWO_API int kwo_asr_recorder_init(const char *config, const AsrRecorderCallbacks *callbacks);

/* Opens a recognition session (when "capkey" is given) and the device. `grammar` (may be
 * NULL) goes with every recognition of the session. */
KWO_API int kwo_asr_recorder_start(const char *config, const char *grammar);

/* Closes the device; the record thread recognizes what was recorded, reports the result
 * and ends with RECORDER_EVENT_TASK_FINISH. */
KWO_API int kwo_asr_recorder_stop_and_recog(void);

/* Closes the device and cancels the recognition; ends with RECORDER_EVENT_TASK_FINISH. */
KWO_API int kwo_asr_recorder_cancel(void);

/* Confirms the last result; `info` or its text may be NULL or empty, which confirms the
 * text given earlier. */
KWO_API int kwo_asr_recorder_confirm(const AsrConfirmInfo *info);

/* kwo_asr_load_grammar and kwo_asr_unload_grammar through the recorder. */
KWO_API int kwo_asr_recorder_load_grammar(const char *config, const char *grammar,
                                          uint32_t *grammar_id);
KWO_API int kwo_asr_recorder_unload_grammar(uint32_t grammar_id);

/* Cancels a recording, stops the record thread, releases kwo_asr when the recorder
 * initialised it, and forgets the callbacks. 1 when no recorder exists. */
KWO_API int kwo_asr_recorder_release(void);

KWO_EXTERN_C_END

#endif /* KWO_ASR_RECORDER_H */
