/*
 * Builds the single libcurl share that holds a DNS cache for every request handle of the process,
 * with one mutex per kind of shared data behind its lock callbacks. Process makes the share once;
 * Attach points a handle at it and sets how long cache entries last.
 */
#include "sdk/cloud_recog/curl_dns_share.h"

#include <curl/curl.h>

#include <mutex>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

namespace {

constexpr const char* kMethod = "CurlDnsShare";

}  // namespace

struct CurlDnsShare::Locks {
    std::mutex of_kind[CURL_LOCK_DATA_LAST];

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        // The access kind is ignored: readers and writers alike take the kind's mutex exclusively.
        static_cast<Locks*>(self)->of_kind[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Locks*>(self)->of_kind[data].unlock();
    }
};

CurlDnsShare& CurlDnsShare::Process() {
    // A function-local static, so concurrent first calls construct it only once.
    static CurlDnsShare share;
    return share;
}

CurlDnsShare::CurlDnsShare() : locks_(std::make_unique<Locks>()) {
    CURLSH* share = curl_share_init();
    // Any refused option leaves share_ null, and Attach then returns false for every handle.
    if (share == nullptr ||
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Locks::Lock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Locks::Unlock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_USERDATA, locks_.get()) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        KWO_LOG(2, "[%s][%s] no shared DNS cache: each request resolves on its own", kTagCloud,
                kMethod);
        if (share != nullptr) curl_share_cleanup(share);
        return;
    }
    share_ = share;
}

CurlDnsShare::~CurlDnsShare() {
    if (share_ == nullptr) return;
    // curl_share_cleanup refuses while a handle is still attached. The locks are then taken out of
    // locks_ and never freed, since the share may still call its lock callbacks with them.
    if (curl_share_cleanup(static_cast<CURLSH*>(share_)) != CURLSHE_OK) {
        // A handle still attached: leave the share (and its locks) to the process rather than
        // pull them from under it.
        KWO_LOG(1, "[%s][%s] DNS cache still in use at unload; kept", kTagCloud, kMethod);
        (void)locks_.release();
    }
}

bool CurlDnsShare::Attach(void* easy) {
    if (share_ == nullptr || easy == nullptr) return false;
    // Both options must be accepted. A handle whose share was set but whose timeout was refused
    // reports false yet still uses the cache.
    return curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(share_)) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, kEntrySeconds) == CURLE_OK;
}

}  // namespace kwo
