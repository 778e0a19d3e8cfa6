#pragma once
// A private session bus for one desktop test, on which the accessibility bus and its
// registry are started the way a desktop starts them (the session bus launches them when
// first asked). Nothing of the user's own session is reached: the runtime folder, and so
// the accessibility bus's socket, lie in a temporary folder of the test.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace parlomo::atspi::testing {

class AccessibilityBus {
public:
    // Starts the session bus and waits until it answers. Throws std::runtime_error when it
    // cannot be started.
    AccessibilityBus();
    // Ends the session bus; the accessibility bus and the registry end with it.
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    const std::string& address() const { return address_; }
    // Environment entries (NAME=value) for programs that are to use this bus: the session
    // bus's address, and Qt's accessibility turned on without a screen reader running.
    std::vector<std::string> Environment() const;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> daemon_;
    std::string address_;
};

}  // namespace parlomo::atspi::testing
