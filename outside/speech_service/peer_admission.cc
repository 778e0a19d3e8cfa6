/*
 * Looks up the user owning the other end of an accepted loopback connection and compares it with
 * the service's user, returning the verdict with a readable refusal.
 */
#include "outside/speech_service/peer_admission.h"

#include <cerrno>

#include "platform/socket_owner.h"

namespace speech {

Admission AdmitPeer(int fd, uid_t service_user, std::string* refusal) {
    uid_t peer = 0;
    parlomo::SysStatus status = parlomo::LoopbackPeerOwner(fd, &peer);
    // ENOENT from the lookup is read as the client having already closed its socket.
    if (!status && status.error_code == ENOENT) {
        *refusal = "the client closed its end before its user could be told (a client must keep its connection "
                   "open until the service answers or closes it)";
        return Admission::kPeerClosed;
    }
    if (!status) {
        *refusal = "its user cannot be told: " + status.message;
        return Admission::kUnknownUser;
    }
    if (peer != service_user) {
        *refusal = "it comes from user " + std::to_string(peer) + ", and this service serves user " +
                   std::to_string(service_user) + " only";
        return Admission::kOtherUser;
    }
    return Admission::kAdmitted;
}

}  // namespace speech
