#pragma once
// The socket of this process that holds one TCP connection, found by the connection's two
// ends. The HTTP library tells its handlers the addresses of a request's connection but not
// its socket, and who is at the other end is asked of the kernel through the socket.
//
// The kernel's table names the socket (its inode), and the descriptor is the one that links
// to it: no other descriptor is used, since other threads own and close them.
//
// Thread-safe. The descriptor found stays the connection's only while the connection is
// being served: call it from the thread that serves the request.
#include <string_view>

namespace web {

// The descriptor whose own end is `local_address`:`local_port` and whose peer is
// `remote_address`:`remote_port` (numeric IPv4 or IPv6 text, as the library gives them),
// or -1 when this process holds no such socket.
int FindConnectionSocket(std::string_view local_address, int local_port, std::string_view remote_address,
                         int remote_port);

// Cuts the connection of `fd` without a byte more to its peer: the descriptor is pointed at
// /dev/null, so whatever its user still writes goes nowhere, and the socket is closed. False
// when /dev/null cannot be opened (the socket is then shut down instead).
bool CutConnection(int fd);

}  // namespace web
