/*
 * Runs libcurl's global set-up once per process and hands every caller its stored result.
 */
#include "app/text/curl_global.h"

#include <mutex>

namespace parlomo {

CURLcode EnsureCurlReady() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

}  // namespace parlomo
