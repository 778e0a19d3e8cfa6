// PostRequest over libcurl's easy interface: one handle, one connection per call, so that
// calls on different threads share nothing.
#include "app/text/post_request.h"

#include <stop_token>

#include <curl/curl.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/text/curl_global.h"
#include "app/text/service_owner_check.h"
#include "platform/text_codec.h"

namespace parlomo {
namespace {

constexpr char kTimedOutText[] = "服务器通信错误，连接超时";
constexpr char kErrorCodeText[] = "服务器通信错误，错误码";

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

// What the callbacks of one transfer share.
struct Transfer {
    CURL* handle = nullptr;
    std::chrono::milliseconds send_stall{};
    size_t max_reply_bytes = 0;
    bool too_long = false;        // the reply grew past `max_reply_bytes`
    std::stop_token stop;         // a request to give up: the program is closing
    bool stopped = false;
    std::string reply;            // the reply body as it arrives, UTF-8
    bool status_refused = false;  // the status was outside 200 to 299: the body is not wanted
    bool send_stalled = false;    // the body stood still longer than `send_stall`
    // The body's progress while it is being sent: the clock starts when sending does,
    // not at the connect, which has its own limit.
    bool sending_seen = false;
    curl_off_t sent = 0;
    std::chrono::steady_clock::time_point sent_at;
};

long ResponseStatus(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t OnReplyData(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (!IsSuccess(ResponseStatus(transfer->handle))) {
        // An error page is of no use to anyone: stop reading it.
        transfer->status_refused = true;
        return 0;
    }
    if (size * count > transfer->max_reply_bytes - transfer->reply.size()) {
        transfer->too_long = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->reply.append(data, size * count);
    return size * count;
}

// libcurl has no limit for a send that stands still, so the progress callback, which
// libcurl calls at least about once a second, keeps it. Reply silence is libcurl's own
// low-speed limit.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t uploaded) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->stop.stop_requested()) {
        transfer->stopped = true;
        return 1;
    }
    const bool sending = upload_total > 0 && uploaded < upload_total && ResponseStatus(transfer->handle) == 0;
    if (!sending) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (!transfer->sending_seen || uploaded != transfer->sent) {
        transfer->sending_seen = true;
        transfer->sent = uploaded;
        transfer->sent_at = now;
        return 0;
    }
    if (now - transfer->sent_at < transfer->send_stall) return 0;
    transfer->send_stalled = true;
    return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

void LogFailure(CURLcode code, bool timed_out, const char* detail) {
    const char* cause = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    if (timed_out) {
        LOG(ERROR) << kTimedOutText << " (" << cause << ")";
    } else {
        LOG(ERROR) << kErrorCodeText << static_cast<int>(code) << " (" << cause << ")";
    }
}

// Sets every option of the request; the first option libcurl refuses is returned.
CURLcode SetUp(CURL* handle, const std::string& url, const std::string& body, curl_slist* headers,
               const PostRequestLimits& limits, Transfer& transfer, ServiceOwnerCheck& owner_check,
               char* error_buffer) {
    const long reply_silence = std::max<long>(1, static_cast<long>(limits.reply_silence.count()));
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for name look-ups: worker threads call this
    set(CURLOPT_USERAGENT, "Parlomo");
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(CURLOPT_POSTFIELDS, body.data());
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, reply_silence);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole_exchange.count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.trusted_certificates.empty()) set(CURLOPT_CAINFO, limits.trusted_certificates.c_str());
    set(CURLOPT_WRITEFUNCTION, &OnReplyData);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    if (code == CURLE_OK) code = owner_check.Install(handle);
    return code;
}

}  // namespace

bool PostRequest(std::u16string_view url, std::u16string_view body, std::string& reply,
                 const PostRequestLimits& limits, std::stop_token stop, PostFailure* failure) {
    PostFailure ignored = PostFailure::None;
    PostFailure& why = failure ? *failure : ignored;
    why = PostFailure::Failed;
    char error_buffer[CURL_ERROR_SIZE] = {};
    if (CURLcode ready = EnsureCurlReady(); ready != CURLE_OK) {
        LogFailure(ready, false, error_buffer);
        return false;
    }
    ServiceOwnerCheck owner_check;  // before the handle: it outlives it
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        LogFailure(CURLE_FAILED_INIT, false, error_buffer);
        return false;
    }
    // libcurl adds the first two for a form POST anyway; they are named so that no default
    // can change them. An empty "Expect:" keeps a larger body from waiting for a
    // "100 Continue" that many servers never send.
    curl_slist* list = nullptr;
    for (const char* header :
         {"Content-Type: application/x-www-form-urlencoded", "Accept: */*", "Expect:", kProgramRequestHeader}) {
        curl_slist* longer = curl_slist_append(list, header);
        if (!longer) {
            curl_slist_free_all(list);
            LogFailure(CURLE_OUT_OF_MEMORY, false, error_buffer);
            return false;
        }
        list = longer;
    }
    CurlList headers(list);

    const std::string url_utf8 = Utf16ToUtf8(url);
    const std::string body_utf8 = Utf16ToUtf8(body);
    Transfer transfer;
    transfer.handle = handle.get();
    transfer.send_stall = limits.send_stall;
    transfer.max_reply_bytes = limits.max_reply_bytes;
    transfer.stop = std::move(stop);
    CURLcode code =
        SetUp(handle.get(), url_utf8, body_utf8, headers.get(), limits, transfer, owner_check, error_buffer);
    if (code == CURLE_OK) code = curl_easy_perform(handle.get());

    if (transfer.status_refused || (code == CURLE_OK && !IsSuccess(ResponseStatus(handle.get())))) return false;
    if (code != CURLE_OK) {
        if (transfer.stopped) {
            why = PostFailure::Stopped;
            LOG(INFO) << "web request given up: the program is closing";
        } else if (owner_check.refusal() != ServiceRefusal::None) {
            why = owner_check.refusal() == ServiceRefusal::ServiceOfAnotherUser ? PostFailure::ServiceOfAnotherUser
                                                                                : PostFailure::ServiceOwnerUnknown;
            LOG(ERROR) << kErrorCodeText << static_cast<int>(code) << " (nothing sent: " << owner_check.detail()
                       << ")";
        } else if (transfer.too_long) {
            LOG(ERROR) << kErrorCodeText << static_cast<int>(code) << " (the reply is longer than "
                       << limits.max_reply_bytes << " bytes)";
        } else if (transfer.send_stalled) {
            LogFailure(code, true, "the request stood still while being sent");
        } else {
            LogFailure(code, code == CURLE_OPERATION_TIMEDOUT, error_buffer);
        }
        return false;
    }
    why = PostFailure::None;
    ConversionIssues issues;
    reply += Utf8ToNarrow(transfer.reply, &issues);
    if (issues.invalid_input) LOG(WARNING) << "Web reply is not valid UTF-8; bad bytes replaced";
    if (issues.unrepresentable) LOG(WARNING) << "Web reply holds characters the locale's encoding lacks; replaced by '?'";
    return true;
}

}  // namespace parlomo
