/* The engine plug-in contract of kwo_asr.
 *
 * kwo_asr serves each capability key through an engine plug-in: a shared library beside
 * libkwo_asr.so, loaded by name when a key first needs it ("local.grammar" ->
 * libkwo_asr_local_recog.so, "local.freetalk" -> libkwo_asr_local_ft_recog.so, "cloud" ->
 * libkwo_asr_cloud_recog.so) and bound through the eleven functions declared here. A
 * library lacking any of them is refused. KwoAsrInit runs once after loading, KwoAsrRelease
 * once before unloading at kwo_asr_release.
 *
 * Configuration maps cross the boundary as the core's own map object: plug-in and core are
 * built with the same C++ standard library. Keys are lower case, values as written.
 *
 * Threads: the core calls plug-in functions without holding its locks. Calls for different
 * engine handles come from different threads at once; calls for one handle come from one
 * thread at a time, except KwoAsrTaskCancel, which may arrive while KwoAsrRecog waits.
 * KwoAsrStopSession never runs beside another call for its handle: the core lets no new
 * call on a session in once its stop has begun, cancels a running KwoAsrRecog and waits
 * for every call to return before it stops the handle; no call for a handle follows its
 * successful stop. KwoAsrRelease runs only after every call into the plug-in has returned,
 * and nothing is called after it until the library is unloaded.
 *
 * Calling back: from inside its functions and from its own threads a plug-in may call
 * kwo_asr_get_request_serial_number (kwo_asr.h); no other kwo_asr function.
 *
 * Memory: a result a plug-in fills is its own allocation; the core copies it and hands it
 * back at once through that plug-in's KwoAsrFreeRecogResult. */
#ifndef KWO_ASR_PLUGIN_H
#define KWO_ASR_PLUGIN_H

#include <stdint.h>

#include "sdk/include/kwo_asr.h"

#ifdef __cplusplus
#include <map>
#include <string>
typedef std::map<std::string, std::string> KwoConfigMap;
#else
typedef struct KwoConfigMap KwoConfigMap;
#endif

KWO_EXTERN_C_BEGIN

typedef int (*KwoAsrInitFunc)(const KwoConfigMap *init_config);
typedef int (*KwoAsrLoadGrammarFunc)(const KwoConfigMap *config, const char *grammar,
                                     int reserved, uint32_t *grammar_id);
typedef int (*KwoAsrUnloadGrammarFunc)(uint32_t grammar_id);
typedef int (*KwoAsrSaveGrammarFunc)(uint32_t grammar_id, const char *file_name);
typedef int (*KwoAsrStartSessionFunc)(const KwoConfigMap *config, void **engine);
typedef int (*KwoAsrRecogFunc)(void *engine, const void *voice, uint32_t voice_length,
                               const KwoConfigMap *config, const char *grammar,
                               AsrRecogResult *result);
typedef int (*KwoAsrFreeRecogResultFunc)(AsrRecogResult *result);
typedef int (*KwoAsrStopSessionFunc)(void **engine);
typedef int (*KwoAsrTaskCancelFunc)(void *engine);
typedef int (*KwoAsrConfirmResultFunc)(void *engine, const AsrConfirmInfo *info);
typedef int (*KwoAsrReleaseFunc)(void);

/* Called once right after loading with the core's init map (datapath, fileflag,
 * initcapkeys); the plug-in keeps what it needs. */
KWO_API int KwoAsrInit(const KwoConfigMap *init_config);
/* Loads a grammar; engines without grammars return 22. `reserved` is 0. */
KWO_API int KwoAsrLoadGrammar(const KwoConfigMap *config, const char *grammar, int reserved,
                              uint32_t *grammar_id);
KWO_API int KwoAsrUnloadGrammar(uint32_t grammar_id);
KWO_API int KwoAsrSaveGrammar(uint32_t grammar_id, const char *file_name);
/* Creates the engine session; on failure `*engine` stays untouched. */
KWO_API int KwoAsrStartSession(const KwoConfigMap *config, void **engine);
/* Feeds audio and/or produces a result; 211 and 214 are real-time progress codes.
 * `config` is the session's map overlaid by the call's; `grammar` may be NULL. */
KWO_API int KwoAsrRecog(void *engine, const void *voice, uint32_t voice_length,
                        const KwoConfigMap *config, const char *grammar,
                        AsrRecogResult *result);
/* Frees what this plug-in allocated in `result`; NULL returns 1. */
KWO_API int KwoAsrFreeRecogResult(AsrRecogResult *result);
/* Ends the session; on 0 the engine is destroyed and `*engine` is NULL. */
KWO_API int KwoAsrStopSession(void **engine);
KWO_API int KwoAsrTaskCancel(void *engine);
KWO_API int KwoAsrConfirmResult(void *engine, const AsrConfirmInfo *info);
/* Called once before the library is unloaded. */
KWO_API int KwoAsrRelease(void);

KWO_EXTERN_C_END

#endif /* KWO_ASR_PLUGIN_H */
