#pragma once
// A private X server for one desktop test program: Xvfb picks a free display number,
// DISPLAY is set for this process (and the programs it starts), and the server ends
// with the object.
#include <memory>
#include <string>

namespace testsupport {

class ChildProcess;

class XvfbServer {
public:
    // Starts Xvfb with one 1280x1024x24 screen. Throws std::runtime_error when it cannot.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
    std::string previous_display_;
};

}  // namespace testsupport
