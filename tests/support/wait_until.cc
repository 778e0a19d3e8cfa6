#include "tests/support/wait_until.h"

#include "tests/support/loopback_tcp.h"

#include <unistd.h>

namespace testsupport {

bool TcpPortOpen(int port) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace testsupport
