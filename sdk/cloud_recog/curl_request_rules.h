#pragma once
// What every request to the cloud service keeps to, whichever client sends it (the one-shot
// CurlHttp or the real-time CurlConcurrencyHttp):
//
// - Replies are capped at kMaxReplyBytes (1 MiB) once decoded. The service's largest
//   replies, those of continuous mode that carry every segment of an utterance, stay in the
//   tens of kilobytes; the cap is far above that and only stops a reply that would grow
//   without bound, such as a compressed body that inflates to gigabytes. A reply past the
//   cap (or announcing a length past it) ends its transfer with kHttpReplyTooLarge, engine
//   code 10, and is not retried: the service would only send it again.
// - Redirects are never followed. Every request carries the user's audio or the text the user
//   accepted, which goes to the configured service and to no other address; a 3xx answer is a
//   status failure like any other outside 200..299 (kHttpStatusFailed, engine code 10).
// - Only http and https; HTTPS checks the peer and its host name against the system's
//   certificates.
// - "gzip" is accepted where libcurl can inflate it.
// - Every handle resolves names through the process's one DNS cache (curl_dns_share.h).
// - A finished transfer's libcurl result becomes one transport code (HttpCode): a time-out is
//   kHttpTimeout, every other failure of the exchange (refused, reset, unresolvable, broken
//   TLS, a reply cut short) kHttpConnectFailed, which both clients retry.
#include <cstddef>
#include <string>

namespace kwo {

// Transport codes of one request.
enum HttpCode {
    kHttpOk = 0,
    kHttpConnectFailed = 11,   // the exchange failed: no connection, or it broke
    kHttpTimeout = 12,         // the transfer limit passed
    kHttpTransferFailed = 13,  // the request could not be set up here (memory)
    kHttpStatusFailed = 14,    // an HTTP status outside 200..299, redirects included
    kHttpReplyTooLarge = 15,   // the reply passed kMaxReplyBytes once decoded
};

inline constexpr size_t kMaxReplyBytes = size_t{1} << 20;

// 8 for a failed exchange, 9 for a time-out, 10 for anything else that is not 0.
int EngineCodeOfHttp(int http_code);

// Where a transfer's decoded reply goes, up to kMaxReplyBytes.
struct CappedReply {
    std::string* body = nullptr;
    bool too_large = false;  // set by the write callback when the cap was passed
};

// Sets the options above on `easy` (a CURL handle), with the reply going to `reply`. False
// when libcurl refuses one of them (the handle must then not be used).
bool ApplyRequestRules(void* easy, CappedReply* reply);

// The transport code of a transfer that ended with libcurl's `result` (a CURLcode) and
// `reply`; logs the failure under `method`.
int TransportCodeOfCurl(int result, const CappedReply& reply, const char* method);

// The transport code of a finished exchange's HTTP `status`; logs a failure under `method`.
int TransportCodeOfStatus(long status, const char* method);

}  // namespace kwo
