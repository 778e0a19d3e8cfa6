#pragma once
// Who may command the service: only processes of the user it runs for. The protocol carries
// no identity and the port is open to every user of the machine, so without this another
// user's process could start a recording, or stop one and read what was said.
#include <sys/types.h>

#include <string>

namespace speech {

enum class Admission {
    kAdmitted,     // the peer's process runs as the service's user
    kOtherUser,    // it runs as another user
    kPeerClosed,   // the peer closed its end before its user could be told: the kernel
                   // names no owner of a socket that no process holds any more
    kUnknownUser,  // its user cannot be told for another cause
};

// Decides on `fd`, an accepted loopback connection, for a service running as `service_user`.
// Anything but kAdmitted comes with `*refusal` naming the peer's user, or the cause when the
// user cannot be told.
Admission AdmitPeer(int fd, uid_t service_user, std::string* refusal);

}  // namespace speech
