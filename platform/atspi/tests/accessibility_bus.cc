#include "platform/atspi/tests/accessibility_bus.h"

#include "tests/support/wait_until.h"


#include <filesystem>
#include <stdexcept>

namespace parlomo::atspi::testing {
namespace fs = std::filesystem;

namespace {

// The first line of `file` once it is complete; empty while it is not.
std::string FirstLine(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    const std::string text = testsupport::ReadFile(file);
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
    const fs::path runtime = dir_ / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path output = dir_ / "session-bus.out";
    // The services it launches inherit its environment: their sockets go to the private
    // runtime folder, and no display of the user's is theirs to mark.
    daemon_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string()}, output.string());
    if (!testsupport::WaitUntil([&] { return !FirstLine(output).empty() || !daemon_->running(); },
                                std::chrono::seconds(30)) ||
        FirstLine(output).empty())
        throw std::runtime_error("the private session bus did not start: " + testsupport::ReadFile(output));
    address_ = FirstLine(output);
}

AccessibilityBus::~AccessibilityBus() { daemon_->stop(); }

std::vector<std::string> AccessibilityBus::Environment() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

}  // namespace parlomo::atspi::testing
