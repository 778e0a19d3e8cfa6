/*
 * Runs the real-time POSTs on one transfer thread that drives a single libcurl multi handle.
 * PerformPost packs a request into a Transfer and queues it in pending_. Each round, the thread
 * takes the queue, drops transfers whose generation Clear has moved past, starts the new ones and
 * lets libcurl make progress. Every finished transfer goes to Finish, which sends it again or
 * hands it to Conclude; Conclude runs the callback only for the current generation, returns the
 * easy handle to pool_ and destroys the Transfer. callback_mutex_ is always taken before mutex_,
 * in Clear and in Conclude alike.
 */
#include "sdk/cloud_recog/curl_concurrency_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/cloud_recog/curl_request_rules.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

constexpr const char* kMethod = "CurlConcurrencyHttp::PerformPost";
// The longest the thread waits in curl_multi_poll per round before it looks at its queues again,
// when libcurl has no earlier time-out and nothing wakes it.
constexpr int kPollMs = 1000;

}  // namespace

// One queued or running request, holding its own copies of everything libcurl reads from, so the
// caller's arguments may go once PerformPost returns. It is owned by pending_ and then by
// running_, and its address is the easy handle's private pointer, through which done messages find
// it.
struct CurlConcurrencyHttp::Transfer {
    std::string url;
    std::vector<std::string> header_lines;
    std::string body;
    int index = 0;
    Callback callback;
    // The value of generation_ when the piece was queued; a later Clear makes it stale.
    unsigned generation = 0;
    // Copied from timeout_seconds_ by PerformPost, so SetTimeout changes only later pieces.
    long timeout_seconds = 8;
    // Counts Start calls; Finish sends the piece again only while this is below kMaxTries.
    int tries = 0;
    // Null until Start takes a handle from pool_ or makes one; Conclude sets it back to null when
    // it returns the handle.
    CURL* easy = nullptr;
    // The header list libcurl walks, its nodes pointing into header_lines: libcurl only reads
    // a list it is given, so the lines need no copy of their own per request.
    std::vector<curl_slist> headers;
    std::string reply;
    // Writes decoded reply bytes into reply; Start empties both before every try, so a retried
    // reply does not follow a partial one.
    CappedReply capped{&reply};
};

CurlConcurrencyHttp::CurlConcurrencyHttp() {
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { PerformTask(); });
}

CurlConcurrencyHttp::~CurlConcurrencyHttp() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Reaches a thread inside curl_multi_poll, which notify_all alone would leave waiting up to
    // kPollMs.
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
    thread_.join();
    for (auto& transfer : running_) {
        curl_multi_remove_handle(multi_, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
    for (void* easy : pool_) curl_easy_cleanup(easy);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void CurlConcurrencyHttp::SetTimeout(long seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout_seconds_ = seconds;
}

void CurlConcurrencyHttp::PerformPost(const std::string& url,
                                      std::vector<std::string> header_lines,
                                      std::string body, int index, Callback callback) {
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->header_lines = std::move(header_lines);
    transfer->body = std::move(body);
    transfer->index = index;
    transfer->callback = std::move(callback);
    bool polling = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Generation and time-out are read under the same lock as the push. A Clear therefore runs
        // either before, and the piece belongs to the new utterance, or after, and the piece is
        // cleared with the rest.
        transfer->generation = generation_;
        transfer->timeout_seconds = timeout_seconds_;
        pending_.push_back(std::move(transfer));
        // Read under the lock so the wake matches the thread's wait; if polling_ turns true just
        // after, the thread has already seen pending_ non-empty and skips its poll.
        polling = polling_;
    }
    WakeTransferThread(polling);
}

void CurlConcurrencyHttp::WakeTransferThread(bool polling) {
    // Only the wait the thread is in: a wake-up left in libcurl's pipe would cost it a round
    // of its next poll for nothing.
    if (polling) {
        curl_multi_wakeup(multi_);
    } else {
        // Needed only when the thread waits on wake_ with nothing in flight; if it is mid-round
        // instead, the pending_ check before its poll catches the new piece.
        wake_.notify_one();
    }
}

void CurlConcurrencyHttp::Clear() {
    bool polling = false;
    {
        // Taking callback_mutex_ first waits out a callback already running. Because the
        // generation is bumped while it is held, every later Conclude sees the older pieces as
        // stale. A callback must therefore not call Clear, as the mutex is not recursive.
        std::lock_guard<std::mutex> callbacks(callback_mutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        // Queued pieces are destroyed here without a callback; running ones are dropped by the
        // transfer thread.
        pending_.clear();
        polling = polling_;
    }
    // The transfer thread lets go of the dropped pieces' connections on its next round.
    if (polling) WakeTransferThread(true);
}

bool CurlConcurrencyHttp::Start(Transfer* transfer) {
    // The first start makes tries 1, and the retry in Finish makes it 2.
    ++transfer->tries;
    transfer->reply.clear();
    transfer->capped.too_large = false;
    // On a retry the handle is kept from the first try and added again below, after Finish removed
    // it.
    if (transfer->easy == nullptr) {
        std::lock_guard<std::mutex> lock(pool_mutex_);
        if (!pool_.empty()) {
            transfer->easy = pool_.back();
            pool_.pop_back();
        }
    }
    if (transfer->easy == nullptr) {
        KWO_LOG(5, "[%s][%s] get curl pool mutex, init new curl", kTagCloud, kMethod);
        transfer->easy = curl_easy_init();
        if (transfer->easy == nullptr) return false;
    }
    // The list is built once per Transfer, on its first start. The vector is sized once and
    // header_lines is not changed afterwards, so the data and next pointers stay valid across
    // retries.
    if (transfer->headers.empty() && !transfer->header_lines.empty()) {
        transfer->headers.resize(transfer->header_lines.size());
        for (size_t i = 0; i < transfer->headers.size(); ++i) {
            transfer->headers[i].data = transfer->header_lines[i].data();
            transfer->headers[i].next =
                i + 1 < transfer->headers.size() ? &transfer->headers[i + 1] : nullptr;
        }
    }
    // A pooled handle is only ever given the options below, each set again here, so it is
    // not reset between pieces.
    CURL* e = transfer->easy;
    // Also points the write callback at capped, which fills transfer->reply.
    if (!ApplyRequestRules(e, &transfer->capped)) return false;
    curl_easy_setopt(e, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, transfer->body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER,
                     transfer->headers.empty() ? nullptr : transfer->headers.data());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, transfer->timeout_seconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, transfer->timeout_seconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 120L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 60L);
    // Lets PerformTask find this Transfer from libcurl's done message.
    curl_easy_setopt(e, CURLOPT_PRIVATE, transfer);
    // On false the handle is not in the multi handle; the caller concludes the piece with
    // kHttpTransferFailed, which returns the handle to the pool.
    return curl_multi_add_handle(multi_, e) == CURLM_OK;
}

void CurlConcurrencyHttp::Finish(Transfer* transfer, int result) {
    // Removed first, so that Start can add the same handle again for a retry.
    curl_multi_remove_handle(multi_, transfer->easy);
    int code = TransportCodeOfCurl(result, transfer->capped, kMethod);
    // Only a completed exchange has a status worth reading: 2xx stays kHttpOk, any other status
    // becomes kHttpStatusFailed.
    if (code == kHttpOk) {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        code = TransportCodeOfStatus(status, kMethod);
    }
    KwoAccessTimeItem item{};
    item.url = transfer->url.c_str();
    item.start_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    curl_off_t micros = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_CONNECT_TIME_T, &micros);
    // libcurl reports microseconds; 1,234,567 gives 1,234 ms.
    item.connect_ms = micros / 1000;
    curl_easy_getinfo(transfer->easy, CURLINFO_TOTAL_TIME_T, &micros);
    item.total_ms = micros / 1000;
    // start_ms is first the current time, then moved back by the total time: a current time of
    // 10,000 ms and a total of 250 ms give a start of 9,750.
    item.start_ms -= item.total_ms;
    item.bytes_sent = transfer->body.size();
    item.bytes_received = transfer->reply.size();
    item.result = code;
    kwo_append_accesstime_item(&item);

    // With kMaxTries at 2, a piece whose first try failed or timed out is started once more (1 <
    // 2), and a second failure is final. Statuses, oversized replies and kHttpTransferFailed are
    // concluded at once.
    const bool transport = code == kHttpConnectFailed || code == kHttpTimeout;
    if (transport && transfer->tries < kMaxTries) {
        KWO_LOG(2, "[%s][%s] index [%d]curl return(%d) but try times(%d)< maxtry(%d)", kTagCloud,
                kMethod, transfer->index, result, transfer->tries, kMaxTries);
        // On success the Transfer stays in running_ and comes back through another done message.
        if (Start(transfer)) return;
        code = kHttpTransferFailed;
    }
    Conclude(transfer, code);
}

void CurlConcurrencyHttp::Conclude(Transfer* transfer, int code) {
    {
        std::lock_guard<std::mutex> callbacks(callback_mutex_);
        bool current = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Compared while callback_mutex_ is held, so no Clear can come between this check and
            // the callback.
            current = transfer->generation == generation_;
        }
        if (current) transfer->callback(transfer->index, code, transfer->reply);
    }
    // easy is null only when Start could not get a handle.
    if (transfer->easy != nullptr) {
        std::lock_guard<std::mutex> lock(pool_mutex_);
        pool_.push_back(transfer->easy);
    }
    transfer->easy = nullptr;
    // Destroys the Transfer; callers must not touch it afterwards.
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [transfer](const auto& t) { return t.get() == transfer; }),
                   running_.end());
}

void CurlConcurrencyHttp::PerformTask() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> fresh;
        unsigned generation = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Idle until a piece or the stop comes: an engine's transfer thread costs
            // nothing between utterances.
            if (running_.empty()) wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
            // The stop wins over queued work; pending and running pieces are left to the
            // destructor.
            if (stop_) return;
            fresh.swap(pending_);
            // Taken with the swap, so every piece in fresh carries this generation: Clear empties
            // pending_ under the same lock.
            generation = generation_;
        }
        // Pieces of a cleared utterance are dropped here, on the only thread that owns them.
        for (auto it = running_.begin(); it != running_.end();) {
            if ((*it)->generation != generation) {
                curl_multi_remove_handle(multi_, (*it)->easy);
                {
                    std::lock_guard<std::mutex> lock(pool_mutex_);
                    pool_.push_back((*it)->easy);
                }
                it = running_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& transfer : fresh) {
            Transfer* started = transfer.get();
            running_.push_back(std::move(transfer));
            if (!Start(started)) Conclude(started, kHttpTransferFailed);
        }
        // Every fresh piece may already have been concluded by a failed Start; the loop then goes
        // back to its idle wait.
        if (running_.empty()) continue;
        int still_running = 0;
        curl_multi_perform(multi_, &still_running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // Finish may start the transfer again or conclude it, which removes it from running_.
            if (transfer != nullptr) Finish(transfer, message->data.result);
        }
        if (running_.empty()) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Work or the stop arrived during the round. The thread goes round at once instead of
            // sleeping, because PerformPost saw polling_ false and woke only the condition
            // variable.
            if (stop_ || !pending_.empty()) continue;
            polling_ = true;
        }
        // libcurl shortens the wait to its own next time-out; a new piece, a clear or the
        // stop cut it short through curl_multi_wakeup.
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
        std::lock_guard<std::mutex> lock(mutex_);
        // Set back under the lock, so that later callers wake the thread through wake_ again.
        polling_ = false;
    }
}

}  // namespace kwo
