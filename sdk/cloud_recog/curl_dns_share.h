#pragma once
// The one DNS cache of the process's requests to the cloud service, through libcurl's share
// interface: a session's first request resolves the service's name, every later request of
// any session, one-shot or real-time, finds it in the cache. Entries are kept
// kEntrySeconds.
//
// Process-wide by design: the cache is worth having only across sessions. It lives as long as
// the library that holds it (the plug-in, until the core unloads it); every handle attached to
// it must be cleaned up before then, which the engines do when their sessions stop.
//
// Threads: Attach from any thread; libcurl takes the share's locks (the lock callbacks below)
// around every use of the cache, from whichever thread runs a transfer.
#include <memory>

namespace kwo {

class CurlDnsShare {
public:
    static constexpr long kEntrySeconds = 86400;

    // The process's share, made on first use.
    static CurlDnsShare& Process();

    // Makes `easy` (a CURL handle) resolve through the shared cache. False when libcurl
    // refuses; the handle then resolves on its own, which costs time but not correctness.
    bool Attach(void* easy);

    ~CurlDnsShare();
    CurlDnsShare(const CurlDnsShare&) = delete;
    CurlDnsShare& operator=(const CurlDnsShare&) = delete;

private:
    CurlDnsShare();

    // One lock per kind of shared data libcurl names (the DNS cache and the share itself).
    struct Locks;
    std::unique_ptr<Locks> locks_;
    void* share_ = nullptr;  // CURLSH; nullptr when libcurl could not make one
};

}  // namespace kwo
