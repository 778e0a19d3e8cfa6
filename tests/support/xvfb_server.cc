/*
 * XvfbServer starts Xvfb with -displayfd and reads the display number it writes to a pipe, then
 * points DISPLAY at it. The destructor ends the Xvfb child first and then restores DISPLAY to its
 * earlier value.
 */
#include "tests/support/xvfb_server.h"

#include "tests/support/child_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

XvfbServer::XvfbServer() {
    if (const char* d = getenv("DISPLAY")) previous_display_ = d;
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error(std::string("XvfbServer: pipe: ") + strerror(errno));
    // The write end is inherited by Xvfb (no close-on-exec); it writes the display number there.
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
        "-noreset"});
    // The parent closes its copy of the write end, so the pipe reports end-of-file once Xvfb
    // closes its own copy or exits. Without this, reading could not see the end.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Each byte is awaited for up to 15 s, and reading ends at a newline, end of pipe or timeout.
    // For example, "1\n" gives the display ":1".
    while (poll(&p, 1, 15000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("XvfbServer: Xvfb did not report a display");
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    // The server is ended before DISPLAY changes. An empty earlier value is treated as unset.
    process_.reset();
    if (previous_display_.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previous_display_.c_str(), 1);
}

}  // namespace testsupport
