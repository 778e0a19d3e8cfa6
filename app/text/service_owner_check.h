#pragma once
// Who answers a web request made with libcurl, checked on the connected socket before
// anything of the request is sent. Any user of this machine can listen on a loopback port
// that our own service does not hold at the moment, and would then read what we send and
// decide what we are answered; the kernel's socket table tells whose socket it is.
//
// The rule, for every connection a transfer uses (redirects and reused connections
// included): a peer on loopback must be a socket of this program's user; with
// `plain_http_only_on_loopback`, a plain http request must go to such a peer too (it has
// nothing else to stand on). A peer that cannot be told is refused.
//
// One check serves one transfer, on the thread that performs it.
#include <curl/curl.h>

#include <string>
#include <vector>

namespace parlomo {

// Why a connection was refused.
enum class ServiceRefusal {
    None,
    ServiceOfAnotherUser,  // the loopback peer belongs to another user
    OwnerUnknown,          // the loopback peer's owner could not be told
    PlainHttpNotLoopback,  // plain http to a peer off this machine, where it is not allowed
};

class ServiceOwnerCheck {
public:
    explicit ServiceOwnerCheck(bool plain_http_only_on_loopback = false)
        : plain_http_only_on_loopback_(plain_http_only_on_loopback) {}
    ServiceOwnerCheck(const ServiceOwnerCheck&) = delete;
    ServiceOwnerCheck& operator=(const ServiceOwnerCheck&) = delete;

    // Takes over the opening, closing and pre-request callbacks of `handle`. The check
    // must outlive the handle: libcurl closes the connection's socket through it as late
    // as curl_easy_cleanup. Returns the first option libcurl refuses.
    CURLcode Install(CURL* handle);

    // After the transfer: why it was refused (None when it was not), and the cause in words
    // for a log line (addresses and user ids, nothing of the request).
    ServiceRefusal refusal() const { return refusal_; }
    const std::string& detail() const { return detail_; }

private:
    static curl_socket_t OnOpen(void* check, curlsocktype purpose, struct curl_sockaddr* address);
    static int OnClose(void* check, curl_socket_t socket);
    static int OnPrerequest(void* check, char* peer_ip, char* local_ip, int peer_port, int local_port);
    int Judge(const char* peer_ip, int peer_port, int local_port);
    int Refuse(ServiceRefusal refusal, std::string detail);

    const bool plain_http_only_on_loopback_;
    CURL* handle_ = nullptr;
    std::vector<curl_socket_t> sockets_;  // the sockets of this transfer that are open
    ServiceRefusal refusal_ = ServiceRefusal::None;
    std::string detail_;
};

}  // namespace parlomo
