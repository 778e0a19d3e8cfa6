#pragma once
// The real-time pieces of one engine in flight at once: one multi handle driven by a
// transfer thread of its own, easy handles kept in a pool for the next piece, and a piece
// whose exchange fails or times out (kHttpConnectFailed, kHttpTimeout) sent once more before
// its failure counts; statuses and oversized replies are not sent again. Replies come back
// through the callback on the transfer thread. Every piece keeps the rules of
// curl_request_rules.h: replies capped at kMaxReplyBytes once decoded, no redirects,
// certificate checks, the process's shared DNS cache.
//
// Threads: PerformPost, SetTimeout and Clear from the engine's threads; the multi handle and
// the easy handles in flight are touched by the transfer thread only, but for
// curl_multi_wakeup, which libcurl allows from any thread. The transfer thread sleeps while
// nothing is in flight and is woken by the calls that give it work.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kwo {

class CurlConcurrencyHttp {
public:
    // `http_code` is a transport code of curl_request_rules.h (0 when a reply came), `body`
    // the reply.
    using Callback = std::function<void(int index, int http_code, const std::string& body)>;
    static constexpr int kMaxTries = 2;

    CurlConcurrencyHttp();
    // Stops the transfer thread; pieces still in flight are dropped without a callback.
    ~CurlConcurrencyHttp();
    CurlConcurrencyHttp(const CurlConcurrencyHttp&) = delete;
    CurlConcurrencyHttp& operator=(const CurlConcurrencyHttp&) = delete;

    // Connection and transfer limit of the pieces that follow.
    void SetTimeout(long seconds);
    void PerformPost(const std::string& url, std::vector<std::string> header_lines,
                     std::string body, int index, Callback callback);
    // Drops every piece in flight; no callback of theirs runs once this returns.
    void Clear();

private:
    struct Transfer;
    void PerformTask();
    // Hands the transfer to libcurl; false when libcurl refuses it.
    bool Start(Transfer* transfer);
    // A transfer libcurl is done with: sent again, or concluded.
    void Finish(Transfer* transfer, int result);
    // Runs the transfer's callback with `code` (unless its utterance was cleared), returns its
    // handle to the pool and drops it.
    void Conclude(Transfer* transfer, int code);

    // Wakes the transfer thread from the wait it is in: libcurl's poll or the idle wait.
    void WakeTransferThread(bool polling);

    std::mutex mutex_;  // pending_, generation_, timeout_, stop_, polling_
    std::condition_variable wake_;
    std::vector<std::unique_ptr<Transfer>> pending_;
    unsigned generation_ = 0;
    long timeout_seconds_ = 8;
    bool stop_ = false;
    bool polling_ = false;  // the transfer thread is in curl_multi_poll

    std::mutex callback_mutex_;  // held while a callback runs, and by Clear

    void* multi_ = nullptr;                           // the transfer thread's
    std::vector<std::unique_ptr<Transfer>> running_;  // the transfer thread's
    std::vector<void*> pool_;                         // easy handles; under pool_mutex_
    std::mutex pool_mutex_;
    std::thread thread_;
};

}  // namespace kwo
