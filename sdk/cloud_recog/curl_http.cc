/*
 * Sends one POST, retried within a time limit. Post loops over attempts against a single deadline
 * and resets the reply before each one. PostOnce makes one attempt on fresh easy and multi
 * handles, driving the multi handle until the transfer ends. A header callback copies the
 * service's two timing headers into the reply. Every attempt logs one access line with libcurl's
 * timings before its result becomes a transport code.
 */
#include "sdk/cloud_recog/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <memory>
#include <thread>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

constexpr const char* kMethod = "CurlHttp::Post";

// Deleters for unique_ptr, so every early return of PostOnce frees the handles and the header
// list.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The value of header `name` in one header line, or nullptr when the line is another.
bool HeaderValue(std::string_view line, std::string_view name, std::string* value) {
    // `name` must be lower case, because the line is lowered byte by byte and compared with it.
    // The colon must follow the name directly: "Time_Used: 42\r\n" yields "42", while "time_used :
    // 42" does not match.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    }
    std::string_view rest = line.substr(name.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The trailing CR, LF and spaces of the line ending that libcurl passes with each header line
    // are removed.
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) {
        rest.remove_suffix(1);
    }
    *value = std::string(rest);
    return true;
}

// Called once per header line, the status line included. Returning the full byte count keeps the
// transfer going; any other count makes libcurl abort it.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<HttpReply*>(user);
    std::string_view line(data, size * count);
    std::string value;
    if (HeaderValue(line, "time_used", &value)) {
        if (value.empty()) {
            KWO_LOG(2, "[%s][%s] time_used value is null", kTagCloud, kMethod);
        } else {
            // atoi yields 0 for a value that is not a number.
            reply->time_used = std::atoi(value.c_str());
        }
    } else if (HeaderValue(line, "ngreq-time", &value)) {
        if (value.empty()) {
            KWO_LOG(2, "[%s][%s] ngreq-time value is null", kTagCloud, kMethod);
        } else {
            reply->ngreq_time = std::atof(value.c_str());
        }
    }
    return size * count;
}

long Millis(CURL* easy, CURLINFO what) {
    curl_off_t micros = 0;
    curl_easy_getinfo(easy, what, &micros);
    // Microseconds are cut down to whole milliseconds, so 999 µs gives 0.
    return static_cast<long>(micros / 1000);
}

void LogAccessTime(CURL* easy, const std::string& token, int index, const HttpReply& reply,
                   long since_start_ms) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t up = 0;
    curl_off_t down = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    char line[1024];
    // snprintf cuts the line at 1023 characters when the token is long. ngreq_time is scaled by
    // 1000, so 0.125 becomes 125, and the last three fields are always 0.
    std::snprintf(line, sizeof line,
                  "{\"tkn\":\"%s\",\"idx\":%d,"
                  "\"chc\":%d,\"cds\":%d,\"ccn\":%d,\"cpt\":%d,\"cst\":%d,\"cnt\":%d,\"cuz\":%d,"
                  "\"cdz\":%d,"
                  "\"snt\":%d,\"ngx\":%d,\"svc\":%d,\"spl\":%d,\"spc\":%d,\"stc\":%d}",
                  token.c_str(), index, static_cast<int>(status),
                  static_cast<int>(Millis(easy, CURLINFO_NAMELOOKUP_TIME_T)),
                  static_cast<int>(Millis(easy, CURLINFO_CONNECT_TIME_T)),
                  static_cast<int>(Millis(easy, CURLINFO_PRETRANSFER_TIME_T)),
                  static_cast<int>(Millis(easy, CURLINFO_STARTTRANSFER_TIME_T)),
                  static_cast<int>(Millis(easy, CURLINFO_TOTAL_TIME_T)), static_cast<int>(up),
                  static_cast<int>(down), static_cast<int>(since_start_ms),
                  static_cast<int>(reply.ngreq_time * 1000), reply.time_used, 0, 0, 0);
    KWO_LOG(5, "[%s][%s] ACCESS_TIME:%s", kTagCloud, kMethod, line);
}

}  // namespace

int CurlHttp::Post(const std::string& url, const std::vector<std::string>& header_lines,
                   const std::string& body, const std::string& token, int index,
                   HttpReply* reply) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    // One deadline for every attempt, fixed before the first.
    const auto deadline = steady_clock::now() + std::chrono::seconds(kLimitSeconds);
    constexpr milliseconds kPause(10);
    for (int attempt = 1;; ++attempt) {
        const long left_ms = static_cast<long>(
            std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        // The first attempt always runs; a retry starts only with time left.
        if (attempt > 1 && left_ms <= 0) return kHttpConnectFailed;
        *reply = HttpReply{};
        // max keeps the limit at 1 ms or more, because libcurl reads a limit of 0 as no time-out.
        // A retry with 300 ms left gets 300 ms for connect and transfer together.
        const int rc =
            PostOnce(url, header_lines, body, token, index, std::max(left_ms, 1L), reply);
        if (rc == kHttpTimeout && attempt > 1) {
            // The limit ran out in a retry: the request failed for what it was retried for.
            KWO_LOG(1, "[%s][%s] retries ran out of time after %d attempts", kTagCloud, kMethod,
                    attempt);
            return kHttpConnectFailed;
        }
        // Only kHttpConnectFailed goes round again. Success, a first-attempt time-out, statuses
        // and every other code return as they are.
        if (rc != kHttpConnectFailed) return rc;
        // No retry when the 10 ms pause would reach the deadline: a failure at 9,995 ms returns
        // kHttpConnectFailed at once.
        if (steady_clock::now() + kPause >= deadline) {
            KWO_LOG(1, "[%s][%s] no exchange within %lds after %d attempts", kTagCloud, kMethod,
                    kLimitSeconds, attempt);
            return rc;
        }
        std::this_thread::sleep_for(kPause);
    }
}

int CurlHttp::PostOnce(const std::string& url, const std::vector<std::string>& header_lines,
                       const std::string& body, const std::string& token, int index,
                       long limit_ms, HttpReply* reply) {
    const auto start = std::chrono::steady_clock::now();
    // Fresh handles for each attempt, so calls on different threads share nothing but the DNS
    // cache.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return kHttpTransferFailed;
    curl_slist* raw_list = nullptr;
    for (const std::string& line : header_lines) {
        curl_slist* grown = curl_slist_append(raw_list, line.c_str());
        // If an append fails, the list built so far is freed through the pointer kept from the
        // last successful append.
        if (grown == nullptr) {
            curl_slist_free_all(raw_list);
            return kHttpTransferFailed;
        }
        raw_list = grown;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(raw_list);
    CURL* e = easy.get();
    // Writes into reply->body, which Post cleared for this attempt.
    CappedReply capped{&reply->body};
    if (!ApplyRequestRules(e, &capped)) return kHttpTransferFailed;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, ReadHeader);
    // The header callback gets the HttpReply itself, to fill time_used and ngreq_time.
    curl_easy_setopt(e, CURLOPT_HEADERDATA, reply);
    // The connection and the whole transfer share the same limit.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limit_ms);

    curl_multi_add_handle(multi.get(), e);
    int running = 1;
    CURLcode result = CURLE_OK;
    // Loops until libcurl reports nothing running, waiting at most a second per round; the
    // time-outs set above are what end a stalled transfer.
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            // A failed perform is reported as a receive error, which TransportCodeOfCurl maps to
            // kHttpConnectFailed, so Post retries it.
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == e) result = message->data.result;
    }
    const long since_start = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count());
    // Logged for every outcome, failures included, before the handle leaves the multi handle.
    LogAccessTime(e, token, index, *reply, since_start);
    curl_multi_remove_handle(multi.get(), e);

    int code = TransportCodeOfCurl(result, capped, kMethod);
    if (code != kHttpOk) return code;
    // The status is read only for a completed exchange; after a transport failure, reply->status
    // stays 0.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply->status);
    return TransportCodeOfStatus(reply->status, kMethod);
}

}  // namespace kwo
