#pragma once
// A loopback port where nobody listens, held for the object's life: the socket is bound so
// that no other program takes the port, but it never listens, so connections are refused
// at once.
#include "tests/support/unique_fd.h"

namespace sdktest {

class RefusingPort {
public:
    // Throws std::runtime_error when no port can be bound.
    RefusingPort();
    int port() const { return port_; }

private:
    testsupport::UniqueFd socket_;
    int port_ = -1;
};

}  // namespace sdktest
