/* The one export macro of the SDK libraries.
 *
 * Every SDK library is built with hidden visibility; only what is marked KWO_API leaves it.
 * Marking the declaration on the caller's side as well is harmless, so one macro serves
 * both the library and its users. */
#ifndef KWO_EXPORT_H
#define KWO_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define KWO_API __attribute__((visibility("default")))
#else
#define KWO_API
#endif

#ifdef __cplusplus
#define KWO_EXTERN_C_BEGIN extern "C" {
#define KWO_EXTERN_C_END }
#else
#define KWO_EXTERN_C_BEGIN
#define KWO_EXTERN_C_END
#endif

#endif /* KWO_EXPORT_H */
