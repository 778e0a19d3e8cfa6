/*
 * Routes one transfer's socket opening and closing through the check, which keeps the open sockets
 * in sockets_, and judges each connection in libcurl's pre-request callback before anything is
 * sent. A peer off loopback passes unless plain http is limited to loopback. A loopback peer's
 * socket is found by its ports and must belong to the current user. A refusal stores its reason
 * and detail and aborts the transfer.
 */
#include "app/text/service_owner_check.h"

#include "platform/current_user.h"
#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace parlomo {
namespace {

bool IsLoopbackAddress(const char* text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text, &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

// Ports come back in host order; any other family gives -1, which matches no port, so that socket
// is never taken for the connection.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Whether `socket` is the connection from `local_port` to `peer_port`.
bool IsConnection(curl_socket_t socket, int local_port, int peer_port) {
    sockaddr_storage local{}, peer{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    return PortOf(local) == local_port && PortOf(peer) == peer_port;
}

}  // namespace

CURLcode ServiceOwnerCheck::Install(CURL* handle) {
    handle_ = handle;
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_OPENSOCKETFUNCTION, &ServiceOwnerCheck::OnOpen);
    set(CURLOPT_OPENSOCKETDATA, this);
    set(CURLOPT_CLOSESOCKETFUNCTION, &ServiceOwnerCheck::OnClose);
    set(CURLOPT_CLOSESOCKETDATA, this);
    set(CURLOPT_PREREQFUNCTION, &ServiceOwnerCheck::OnPrerequest);
    set(CURLOPT_PREREQDATA, this);
    return code;
}

// The sockets are opened here so that the pre-request check can find the one that is
// connected: libcurl names the connection's addresses there, not its socket.
curl_socket_t ServiceOwnerCheck::OnOpen(void* user, curlsocktype, struct curl_sockaddr* address) {
    auto* check = static_cast<ServiceOwnerCheck*>(user);
    // SOCK_CLOEXEC keeps the socket from passing into programs started with exec.
    const curl_socket_t opened = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (opened == CURL_SOCKET_BAD) return CURL_SOCKET_BAD;
    try {
        check->sockets_.push_back(opened);
    } catch (...) {
        close(opened);
        return CURL_SOCKET_BAD;
    }
    return opened;
}

int ServiceOwnerCheck::OnClose(void* user, curl_socket_t socket) {
    auto* check = static_cast<ServiceOwnerCheck*>(user);
    // A closed descriptor's number can be handed out again, so it must leave sockets_ at once.
    check->sockets_.erase(std::remove(check->sockets_.begin(), check->sockets_.end(), socket),
                          check->sockets_.end());
    return close(socket);
}

int ServiceOwnerCheck::OnPrerequest(void* user, char* peer_ip, char*, int peer_port, int local_port) {
    return static_cast<ServiceOwnerCheck*>(user)->Judge(peer_ip, peer_port, local_port);
}

int ServiceOwnerCheck::Refuse(ServiceRefusal refusal, std::string detail) {
    refusal_ = refusal;
    detail_ = std::move(detail);
    return CURL_PREREQFUNC_ABORT;
}

int ServiceOwnerCheck::Judge(const char* peer_ip, int peer_port, int local_port) {
    const std::string peer = std::string(peer_ip ? peer_ip : "?") + ":" + std::to_string(peer_port);
    if (!peer_ip || !IsLoopbackAddress(peer_ip)) {
        // With the rule, https to a peer off loopback passes; http, or a scheme that cannot be
        // read, is refused.
        if (!plain_http_only_on_loopback_) return CURL_PREREQFUNC_OK;
        char* scheme = nullptr;
        if (curl_easy_getinfo(handle_, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
            strcasecmp(scheme, "https") == 0)
            return CURL_PREREQFUNC_OK;
        return Refuse(ServiceRefusal::PlainHttpNotLoopback,
                      "plain http to " + peer + ", which is not on loopback");
    }
    // libcurl names ports, not a socket: the match is the open socket whose local and peer ports
    // both agree.
    auto connected = std::find_if(sockets_.begin(), sockets_.end(), [&](curl_socket_t socket) {
        return IsConnection(socket, local_port, peer_port);
    });
    if (connected == sockets_.end())
        return Refuse(ServiceRefusal::OwnerUnknown, "the connection to " + peer + " is not among this request's");
    uid_t owner = 0;
    SysStatus status = LoopbackPeerOwner(*connected, &owner);
    if (!status) return Refuse(ServiceRefusal::OwnerUnknown, "cannot tell who serves " + peer + ": " + status.message);
    // For example, a listener of user 1001 seen by user 1000 is refused with "runs as user 1001".
    if (owner != CurrentUserId())
        return Refuse(ServiceRefusal::ServiceOfAnotherUser,
                      "the service on " + peer + " runs as user " + std::to_string(owner));
    return CURL_PREREQFUNC_OK;
}

}  // namespace parlomo
