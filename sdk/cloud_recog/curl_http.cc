#include "sdk/cloud_recog/curl_http.h"

#include <curl/curl.h>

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

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpReply*>(user)->body.append(data, size * count);
    return size * count;
}

// The value of header `name` in one header line, or nullptr when the line is another.
bool HeaderValue(std::string_view line, std::string_view name, std::string* value) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    }
    std::string_view rest = line.substr(name.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) {
        rest.remove_suffix(1);
    }
    *value = std::string(rest);
    return true;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<HttpReply*>(user);
    std::string_view line(data, size * count);
    std::string value;
    if (HeaderValue(line, "time_used", &value)) {
        if (value.empty()) {
            KWO_LOG(2, "[%s][%s] time_used value is null", kTagCloud, kMethod);
        } else {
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

int TransportCodeOf(CURLcode result) {
    switch (result) {
        case CURLE_OK:
            return kHttpOk;
        case CURLE_COULDNT_CONNECT:
            KWO_LOG(1, "[%s][%s] Curl Error: HTTP_ERROR_CONNECT_FAILED", kTagCloud, kMethod);
            return kHttpConnectFailed;
        case CURLE_UNSUPPORTED_PROTOCOL:
            KWO_LOG(1, "[%s][%s] Curl Error: HTTP_ERROR_UNSUPPORTED_PROTOCOL", kTagCloud, kMethod);
            return kHttpConnectFailed;
        case CURLE_COULDNT_RESOLVE_HOST:
            KWO_LOG(1, "[%s][%s] Curl Error: HTTP_ERROR_COULDNT_RESOLVE_HOST", kTagCloud, kMethod);
            return kHttpConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            KWO_LOG(1, "[%s][%s] errMsg: HTTP_ERROR_ACCEPT_TIMEOUT", kTagCloud, kMethod);
            return kHttpTimeout;
        default:
            KWO_LOG(1, "[%s][%s] Curl Error: %d %s", kTagCloud, kMethod, static_cast<int>(result),
                    curl_easy_strerror(result));
            return kHttpTransferFailed;
    }
}

}  // namespace

int EngineCodeOfHttp(int http_code) {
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
            return 10;
    }
}

int CurlHttp::Post(const std::string& url, const std::vector<std::string>& header_lines,
                   const std::string& body, const std::string& token, int index,
                   HttpReply* reply) {
    CVuAutoLock lock(mutex_);
    const auto first = std::chrono::steady_clock::now();
    for (;;) {
        *reply = HttpReply{};
        int rc = PostOnce(url, header_lines, body, token, index, reply);
        if (rc != kHttpConnectFailed) return rc;
        if (std::chrono::steady_clock::now() - first >= std::chrono::seconds(kLimitSeconds)) {
            return rc;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int CurlHttp::PostOnce(const std::string& url, const std::vector<std::string>& header_lines,
                       const std::string& body, const std::string& token, int index,
                       HttpReply* reply) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return kHttpTransferFailed;
    curl_slist* raw_list = nullptr;
    for (const std::string& line : header_lines) {
        curl_slist* grown = curl_slist_append(raw_list, line.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(raw_list);
            return kHttpTransferFailed;
        }
        raw_list = grown;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(raw_list);
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_LIBZ) {
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, reply);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, reply);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kLimitSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, kLimitSeconds);

    curl_multi_add_handle(multi.get(), e);
    int running = 1;
    CURLcode result = CURLE_OK;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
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
    LogAccessTime(e, token, index, *reply, since_start);
    curl_multi_remove_handle(multi.get(), e);

    int code = TransportCodeOf(result);
    if (code != kHttpOk) return code;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply->status);
    if (reply->status < 200 || reply->status > 299) {
        KWO_LOG(1, "[%s][%s] HTTP_ERROR_RESPONSE_FAILED, curl_http_code : [%d]", kTagCloud, kMethod,
                static_cast<int>(reply->status));
        return kHttpStatusFailed;
    }
    return kHttpOk;
}

}  // namespace kwo
