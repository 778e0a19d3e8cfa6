/*
 * Opens a loopback connection to the port, sends the given bytes once if there are any, then
 * leaves it idle until destruction closes it.
 */
#include "outside/speech_service/tests/service_client.h"

#include "tests/support/loopback_tcp.h"

#include <sys/socket.h>
#include <unistd.h>

namespace speechtest {

IdleClient::IdleClient(int port, const std::string& text) : fd_(testsupport::ConnectLoopback(port)) {
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test process;
    // the send result is ignored.
    if (fd_ >= 0 && !text.empty()) send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
}

IdleClient::~IdleClient() {
    // A negative descriptor means the connection failed, so there is nothing to close.
    if (fd_ >= 0) close(fd_);
}

}  // namespace speechtest
