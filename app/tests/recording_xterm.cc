#include "app/tests/recording_xterm.h"

#include "platform/x11/tests/desktop_fixture.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace parlomo::x11::testing {
namespace {

constexpr char kTitle[] = "Parlomo test terminal";

}  // namespace

RecordingXterm::RecordingXterm() {
    const std::string record = (dir_ / "typed").string();
    // The recorder says it is ready only once the terminal is raw: bytes that came earlier
    // would wait in the line editor for an end of line.
    process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "xterm", "-T", kTitle, "-e", "sh", "-c", "stty raw -echo && : > \"$0.ready\" && exec cat > \"$0\"", record});
    if (!PumpUntil([&] { return std::filesystem::exists(record + ".ready"); }, 20s))
        throw std::runtime_error("xterm's recorder did not start");
    if (!FocusWindowNamed(kTitle, 10s)) throw std::runtime_error("xterm did not get the keyboard focus");
}

std::string RecordingXterm::Typed() const {
    std::error_code ec;
    if (!std::filesystem::exists(dir_ / "typed", ec)) return {};
    return testsupport::ReadFile(dir_ / "typed");
}

}  // namespace parlomo::x11::testing
