/* kwo_sys: the SDK's system library. Start-up, logging, error texts, application keys,
 * the cloud's common request headers and usage records.
 *
 *   if (kwo_init("appKey=k,developerKey=d,cloudUrl=http://127.0.0.1:8080,"
 *                "authpath=./,logfilepath=./,logfilesize=1024000,loglevel=5") != 0) return;
 *   KWO_LOG(3, "[%s][%s] started", "MYTAG", "main");
 *   ...
 *   kwo_release();
 *
 * Configuration keys of kwo_init (case-insensitive, "key=value" pairs joined by ","):
 *   appKey, developerKey   the installation's application and developer keys
 *   cloudUrl               base URL of the cloud recognition service
 *   authpath               folder of the device identity and the usage records ("./")
 *   logfilepath            folder of the log file "kwo_sdk.log"; absent: no log is written
 *   logfilesize            bytes a log file may reach before it is moved to "kwo_sdk.log.1"
 *                          (default 1048576)
 *   loglevel               lines of this level or lower are written (default 3, 0 = none)
 *   maxsessioncount        sessions kwo_asr may keep open at once (default 256)
 *   capkeys                the capability list, keys separated by ";"; absent: the built-in
 *                          list of every capability the SDK's engines serve
 *   smartspace             "yes" makes KWO_IsSmartSpace true
 *
 * Threads: every function may be called from any thread, also while another thread runs
 * kwo_init or kwo_release (a call then sees the library either before or after it).
 * Strings returned as const char * are never freed by the caller: the error texts are
 * static, and the keys stay valid for the life of the process (see KWO_GetDefaultAppKey). */
#ifndef KWO_SYS_H
#define KWO_SYS_H

#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_export.h"

KWO_EXTERN_C_BEGIN

/* One capability: a capability key such as "asr.cloud.freetalk". */
typedef struct KwoCapabilityItem {
    char *capkey;
} KwoCapabilityItem;

/* Filled by kwo_get_capability_list, freed by kwo_free_capability_list. */
typedef struct KwoCapabilityList {
    KwoCapabilityItem *items;
    unsigned int count;
} KwoCapabilityList;

/* Common request header values of the cloud protocol. Filled by KWO_GetCommonHeaderInfo,
 * freed by KwoFreeCommonHeaderInfo. The device id is stable on one machine. */
typedef struct KwoCommonHeaderInfo {
    char *terminal_id;
    char *environment_id;
    char *device_id;
    char *user_id;
    char *sdk_version;
    int device_id_type;
} KwoCommonHeaderInfo;

/* Timings of one finished cloud request, appended to "kwo_accesstime.txt" in authpath. */
typedef struct KwoAccessTimeItem {
    const char *url;
    long long start_ms;        /* milliseconds since 1970 when the request began */
    long long connect_ms;      /* time to connect */
    long long total_ms;        /* time to the end of the reply */
    unsigned long long bytes_sent;
    unsigned long long bytes_received;
    int result;                /* the request's error code, 0 = success */
} KwoAccessTimeItem;

/* 0 = ready; 2 when memory is short; 3 when the string does not parse; 101 when already
 * initialized; 103 when the log file cannot be opened. */
KWO_API int kwo_init(const char *config);
/* Closes the log and forgets the configuration. 100 when not initialized. */
KWO_API int kwo_release(void);

/* A printable text for any code, never NULL; unknown codes get a generic text.
 * The text is static: do not free it. */
KWO_API const char *kwo_get_error_info(int code);

/* Fills `list` with the capability keys of `type` ("asr"); 1 for a NULL argument,
 * 100 before kwo_init. Free with kwo_free_capability_list (NULL and empty lists accepted). */
KWO_API int kwo_get_capability_list(const char *type, KwoCapabilityList *list);
KWO_API int kwo_free_capability_list(KwoCapabilityList *list);

/* Non-zero once kwo_init succeeded. */
KWO_API int KWO_IsInited(void);
/* Noted in the log; always 0. */
KWO_API int KWO_SDKLogIn(int module);
KWO_API int KWO_SDKLogOut(int module);

/* Sessions allowed at once (maxsessioncount); 0 before kwo_init. */
KWO_API int KWO_GetMaxSessionCount(void);
/* The application key ("" before kwo_init). Do not free it. The text stays valid for the life
 * of the process, also after kwo_release and a later kwo_init with other keys (which another
 * thread may run meanwhile): the library keeps one copy of every distinct key it was ever
 * configured with. */
KWO_API const char *KWO_GetDefaultAppKey(void);
/* The developer key paired with `appkey`: the configured developerKey when `appkey` is the
 * configured appKey, else "". Do not free it; valid for the life of the process, as the
 * application key is. */
KWO_API const char *KWO_GetDeveloperKeyByAppKey(const char *appkey);
/* Copies the configured cloud URL into `buffer` (NUL-terminated). 1 for NULL arguments,
 * 100 before kwo_init, 102 when no URL is configured or it does not fit. */
KWO_API int KWO_ApplyServiceUrlSynch(const char *appkey, const char *capkey, char *buffer,
                                     int buffer_size);

/* 0 = filled (free with KwoFreeCommonHeaderInfo); 1 for NULL; 2 when memory is short. */
KWO_API int KWO_GetCommonHeaderInfo(KwoCommonHeaderInfo *info);
/* Frees the strings and clears the record; NULL accepted. */
KWO_API void KwoFreeCommonHeaderInfo(KwoCommonHeaderInfo *info);

KWO_API int KWO_IsSmartSpace(void);
/* The location is not known on this platform: both are set to 0. Returns 0. */
KWO_API int KWO_GetLocation(double *latitude, double *longitude);

/* Appends one line per session to "kwo_user_his.txt" in authpath: time, capability key,
 * app key, session id, configuration and the byte count of the audio (the audio itself is
 * not stored). Returns 0, or the reason it could not. */
KWO_API int kwo_append_user_his_item(const char *capkey, const char *appkey, int session_id,
                                     const char *config, const void *voice,
                                     unsigned int voice_length);
/* Appends `item` as one line to "kwo_accesstime.txt" in authpath. */
KWO_API int kwo_append_accesstime_item(const KwoAccessTimeItem *item);

/* Writes one line to the log when `level` <= loglevel. Levels: 1 error, 2 warning,
 * 3 information, 5 trace. The format starts "[%s][%s]" followed by tag and method.
 * Never fails; does nothing before kwo_init or without logfilepath. */
KWO_API void KWO_LOG(int level, const char *format, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

KWO_EXTERN_C_END

#endif /* KWO_SYS_H */
