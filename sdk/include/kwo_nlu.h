/* kwo_nlu: intents of a recognized text, for the dialog sessions of kwo_asr.
 *
 * kwo_asr loads libkwo_nlu.so by name beside itself at the first dialog session and calls:
 *   kwo_nlu_init(config)                the kwo_asr_init string; 701 when already done
 *   kwo_nlu_session_start(config, &id)  capkey=nlu.local.recog plus the session's keys
 *   kwo_nlu_recog(id, text, NULL, &r)   r.items[0].text is a JSON object whose first
 *                                       member is the intention, e.g.
 *                                       {"intention":{"name":"weather","keyword":"rain"}}
 *   kwo_nlu_free_recog_result(&r)
 *   kwo_nlu_session_stop(id); kwo_nlu_release()
 *
 * The intents come from the keyword file "kwo_nlu_intents.txt" in the init string's
 * datapath (or the file named by `intentfile`): one intent per line, "name: word, word",
 * "#" starting a comment. A text holding one of an intent's words (whole words, any case)
 * has that intent; the first matching line wins. No match gives a result of no items.
 *
 * Threads: sessions may be used from different threads at once; one session by one thread
 * at a time. Memory: results are freed only with kwo_nlu_free_recog_result (NULL accepted
 * as an error, empty results accepted). */
#ifndef KWO_NLU_H
#define KWO_NLU_H

#include "sdk/include/kwo_asr.h"

KWO_EXTERN_C_BEGIN

KWO_API int kwo_nlu_init(const char *config);
KWO_API int kwo_nlu_session_start(const char *config, int *session_id);
KWO_API int kwo_nlu_recog(int session_id, const char *text, const char *config,
                          AsrRecogResult *result);
KWO_API int kwo_nlu_free_recog_result(AsrRecogResult *result);
KWO_API int kwo_nlu_session_stop(int session_id);
KWO_API int kwo_nlu_release(void);

KWO_EXTERN_C_END

#endif /* KWO_NLU_H */
