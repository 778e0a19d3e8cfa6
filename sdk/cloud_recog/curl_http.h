#pragma once
// One-shot requests to the cloud service: one POST at a time over libcurl, driven through a
// multi handle so that the transfer limit is kept, with connect failures retried while the
// limit allows. HTTPS checks the peer and its host name against the system's certificates.
#include <string>
#include <vector>

#include "sdk/common/vu_thread_mutex.h"

namespace kwo {

// Transport codes of one request.
enum HttpCode {
    kHttpOk = 0,
    kHttpConnectFailed = 11,   // no connection (refused, unresolvable, unsupported scheme)
    kHttpTimeout = 12,         // the transfer limit passed
    kHttpTransferFailed = 13,  // the connection broke, the reply was cut short, TLS refused
    kHttpStatusFailed = 14,    // an HTTP status outside 200..299
};

// 8 for a failed connection, 9 for a time-out, 10 for anything else that is not 0.
int EngineCodeOfHttp(int http_code);

struct HttpReply {
    long status = 0;
    std::string body;
    int time_used = 0;      // the service's own time, from its "time_used" header
    double ngreq_time = 0;  // the gateway's time, from "ngreq-time"
};

class CurlHttp {
public:
    static constexpr long kLimitSeconds = 10;

    // POSTs `body` to `url` with `header_lines` ("name:value"). Returns a transport code;
    // the reply is filled as far as it came. `token` and `index` go into the access line.
    int Post(const std::string& url, const std::vector<std::string>& header_lines,
             const std::string& body, const std::string& token, int index, HttpReply* reply);

private:
    int PostOnce(const std::string& url, const std::vector<std::string>& header_lines,
                 const std::string& body, const std::string& token, int index, HttpReply* reply);

    CVuThreadMutex mutex_;
};

}  // namespace kwo
