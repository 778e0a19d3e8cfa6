#pragma once
// One-shot requests to the cloud service: a POST over libcurl, driven through a multi handle
// so that the transfer limit is kept. Requests keep the rules of curl_request_rules.h (reply
// cap, no redirects, certificate checks, the shared DNS cache).
//
// Retries: a request whose exchange fails (kHttpConnectFailed: refused, reset, broken TLS, a
// reply cut short) is sent again after 10 ms while kLimitSeconds have not passed since the
// first attempt; each retry gets only what is left of that time, so that a request ends
// within the limit. A retry cut short by the limit reports the failure it was retrying
// (kHttpConnectFailed), not a time-out. Time-outs of the first attempt, HTTP statuses and
// oversized replies are not retried.
//
// Threads: Post may run on several threads at once; each call has its own handles and holds
// no lock while it waits for the network.
#include <string>
#include <vector>

#include "sdk/cloud_recog/curl_request_rules.h"

namespace kwo {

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
                 const std::string& body, const std::string& token, int index, long limit_ms,
                 HttpReply* reply);
};

}  // namespace kwo
