/*
 * Sets the options every request shares on an easy handle and turns transfer results into codes.
 * ApplyRequestRules sets the options and the capped write callback before each transfer. When it
 * ends, TransportCodeOfCurl gives the transport code, followed by TransportCodeOfStatus for a
 * completed exchange, and EngineCodeOfHttp turns that code into the engine's code.
 */
#include "sdk/cloud_recog/curl_request_rules.h"

#include <curl/curl.h>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/cloud_recog/curl_dns_share.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

size_t CollectCapped(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<CappedReply*>(user);
    const size_t bytes = size * count;
    // The chunk that would pass the cap is refused whole. With 1,048,000 bytes kept, a chunk of
    // 1,000 makes 1,049,000, which is over 1,048,576, so the body keeps only its earlier bytes and
    // libcurl ends the transfer with a write error.
    if (reply->body->size() + bytes > kMaxReplyBytes) {
        // Lets TransportCodeOfCurl tell this write error apart from any other.
        reply->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reply->body->append(data, bytes);
    return bytes;
}

// True when this libcurl was built with zlib and so can inflate gzip.
bool CanInflate() {
    return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_LIBZ) != 0;
}

}  // namespace

int EngineCodeOfHttp(int http_code) {
    constexpr const char* kMethod = "CurlHttp::Post";
    switch (http_code) {
        case kHttpOk:
            return 0;
        case kHttpConnectFailed:
            KWO_LOG(1, "[%s][%s] http connect failed.", kTagCloud, kMethod);
            return 8;
        case kHttpTimeout:
            KWO_LOG(1, "[%s][%s] http accept timeout.", kTagCloud, kMethod);
            return 9;
        default:
            KWO_LOG(1, "[%s][%s] http failed.Err:%d", kTagCloud, kMethod, http_code);
            // kHttpTransferFailed, kHttpStatusFailed and kHttpReplyTooLarge all come out as 10.
            return 10;
    }
}

bool ApplyRequestRules(void* easy, CappedReply* reply) {
    // Asked of libcurl once, on the first call, since the library's features do not change while
    // it runs.
    static const bool inflate = CanInflate();
    CURL* e = easy;
    // && stops at the first refused option and leaves the rest unset.
    bool ok = curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(kMaxReplyBytes)) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, CollectCapped) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, reply) == CURLE_OK;
    if (ok && inflate) ok = curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK;
    // A handle of a pool may already be attached; attaching again changes nothing.
    CurlDnsShare::Process().Attach(e);
    return ok;
}

int TransportCodeOfCurl(int result, const CappedReply& reply, const char* method) {
    const auto code = static_cast<CURLcode>(result);
    // Checked before the switch, because the cap's write error would otherwise fall to the default
    // case as kHttpConnectFailed, which both clients retry. CURLE_FILESIZE_EXCEEDED covers a reply
    // whose announced length passed the cap.
    if (reply.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        KWO_LOG(1, "[%s][%s] reply passed %zu bytes once decoded; transfer abandoned", kTagCloud,
                method, kMaxReplyBytes);
        return kHttpReplyTooLarge;
    }
    switch (code) {
        case CURLE_OK:
            return kHttpOk;
        case CURLE_COULDNT_CONNECT:
            KWO_LOG(1, "[%s][%s] Curl Error: HTTP_ERROR_CONNECT_FAILED", kTagCloud, method);
            return kHttpConnectFailed;
        case CURLE_UNSUPPORTED_PROTOCOL:
            KWO_LOG(1, "[%s][%s] Curl Error: HTTP_ERROR_UNSUPPORTED_PROTOCOL", kTagCloud, method);
            return kHttpConnectFailed;
        case CURLE_COULDNT_RESOLVE_HOST:
            KWO_LOG(1, "[%s][%s] Curl Error: HTTP_ERROR_COULDNT_RESOLVE_HOST", kTagCloud, method);
            return kHttpConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            KWO_LOG(1, "[%s][%s] errMsg: HTTP_ERROR_ACCEPT_TIMEOUT", kTagCloud, method);
            return kHttpTimeout;
        case CURLE_OUT_OF_MEMORY:
            KWO_LOG(1, "[%s][%s] Curl Error: %d %s", kTagCloud, method, result,
                    curl_easy_strerror(code));
            // Memory failure gives kHttpTransferFailed, which neither client retries.
            return kHttpTransferFailed;
        default:
            KWO_LOG(1, "[%s][%s] Curl Error: %d %s", kTagCloud, method, result,
                    curl_easy_strerror(code));
            // Every other libcurl failure counts as a failed exchange and is retried.
            return kHttpConnectFailed;
    }
}

int TransportCodeOfStatus(long status, const char* method) {
    // The bounds are inclusive: 200 and 299 pass, while 300 and a status of 0 fail.
    if (status >= 200 && status <= 299) return kHttpOk;
    // A 3xx gets an extra log line but the same code as any other failure.
    if (status >= 300 && status <= 399) {
        KWO_LOG(1, "[%s][%s] redirect (%d) not followed: requests go to the configured "
                "service only", kTagCloud, method, static_cast<int>(status));
    }
    KWO_LOG(1, "[%s][%s] HTTP_ERROR_RESPONSE_FAILED, curl_http_code : [%d]", kTagCloud, method,
            static_cast<int>(status));
    return kHttpStatusFailed;
}

}  // namespace kwo
