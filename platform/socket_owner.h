#pragma once
// Who is at the other end of a TCP connection within this machine: the user that owns the
// socket there, as the kernel's socket table records it. A service on loopback tells its own
// user's clients from other users' processes with it, and a client tells whether the service
// it reached runs for its user; the protocol itself carries no identity.
//
// The owner of a socket is the user that created it; a connection a server has not accepted
// yet belongs to the owner of its listening socket, as it will once accepted. Only
// connections whose two ends are on loopback (127.0.0.0/8, ::1, or IPv4 loopback as an
// IPv6-mapped address) are answered: anything else may end on another machine.
//
// Thread-safe: every call opens its own query to the kernel and keeps nothing.
#include <sys/types.h>

#include "platform/sys_status.h"

namespace parlomo {

// Stores in `*owner` the user id owning the socket at the other end of `socket_fd`, a
// connected TCP socket over IPv4 or IPv6 on loopback.
//
// When the owner cannot be told it is unknown: `*owner` is left untouched and the status
// fails with the cause in `message` and one of these `error_code`s:
//   EBADF, ENOTSOCK   `socket_fd` is not an open socket;
//   EPROTOTYPE        it is a socket, but not TCP over IPv4 or IPv6;
//   ENOTCONN          it is not connected;
//   EADDRNOTAVAIL     an end of the connection is not on loopback;
//   ENOENT            the kernel's table holds no socket of a process at the other end any
//                     more (the peer closed it, or it was never there);
//   other errno       the kernel's socket table could not be asked (the errno of the failing
//                     netlink call; EPROTO for an answer that could not be read).
SysStatus LoopbackPeerOwner(int socket_fd, uid_t* owner);

}  // namespace parlomo
