// The cloud engine's two transports directly, where the engine's entry points cannot reach:
// the DNS cache both share for the life of the process.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/cloud_recog/curl_concurrency_http.h"
#include "sdk/cloud_recog/curl_dns_share.h"
#include "sdk/cloud_recog/curl_http.h"
#include "tests/support/loopback_http_server.h"

namespace {

using kwo::CurlConcurrencyHttp;
using kwo::CurlDnsShare;
using kwo::CurlHttp;
using kwo::HttpReply;

// A name no resolver knows (RFC 6761): only an entry placed in the shared cache resolves it.
constexpr const char* kCachedName = "cloud-service.dns-share.invalid";

// Places `name` → 127.0.0.1 for `port` in the process's DNS cache, by a request of a handle
// of its own that carries the entry; the request's status.
long SeedSharedCache(const std::string& name, int port) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return -1;
    EXPECT_TRUE(CurlDnsShare::Process().Attach(easy));
    const std::string entry = name + ":" + std::to_string(port) + ":127.0.0.1";
    curl_slist* resolve = curl_slist_append(nullptr, entry.c_str());
    const std::string url = "http://" + name + ":" + std::to_string(port) + "/recognise";
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "seed");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                     +[](char*, size_t size, size_t count, void*) { return size * count; });
    long status = -1;
    if (curl_easy_perform(easy) == CURLE_OK) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(resolve);
    return status;
}

TEST(CurlTransportTest, OneShotAndRealTimeRequestsResolveThroughTheSharedCache) {
    testsupport::LoopbackHttpServer service;
    std::mutex mutex;
    std::vector<std::string> bodies;
    service.routes().Post("/recognise", [&](const httplib::Request& request,
                                            httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bodies.push_back(request.body);
        }
        response.set_content("<Response><ResCode>Success</ResCode></Response>", "text/xml");
    });
    service.Start();
    ASSERT_EQ(SeedSharedCache(kCachedName, service.port()), 200);
    const std::string url =
        std::string("http://") + kCachedName + ":" + std::to_string(service.port()) + "/recognise";

    // One-shot: a handle of its own, which knows the name only from the shared cache.
    CurlHttp one_shot;
    HttpReply reply;
    EXPECT_EQ(one_shot.Post(url, {"Content-Type:application/octet-stream"}, "one-shot", "", -1,
                            &reply),
              kwo::kHttpOk);
    EXPECT_EQ(reply.status, 200);

    // Real time: a pooled handle on the transfer thread.
    CurlConcurrencyHttp realtime;
    std::mutex done_mutex;
    std::condition_variable done;
    int code = -1;
    realtime.PerformPost(url, {"Content-Type:application/octet-stream", "Expect:"}, "real-time",
                         1, [&](int, int http_code, const std::string&) {
                             std::lock_guard<std::mutex> lock(done_mutex);
                             code = http_code;
                             done.notify_all();
                         });
    {
        std::unique_lock<std::mutex> lock(done_mutex);
        // A hang detector: the piece's own limit is 8 s, tried twice.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return code != -1; }));
    }
    EXPECT_EQ(code, kwo::kHttpOk);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(bodies, (std::vector<std::string>{"seed", "one-shot", "real-time"}));
}

}  // namespace
