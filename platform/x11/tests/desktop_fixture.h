#pragma once
// Helpers of the X11 desktop suites. The UI thread must keep pumping Qt's event loop while
// another program talks to this one over X (the clipboard owner answers from it, grabbed
// keys arrive through it), so every wait here pumps.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parlomo::x11::testing {

using namespace std::chrono_literals;

// Pumps the event loop until `condition` holds or `timeout` passes; returns its last value.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
void PumpFor(std::chrono::milliseconds duration);

// Runs a program to its end (at most 20 s, then killed) while pumping; returns its exit
// code (-1 when it did not finish) and its standard output in `output`.
int RunPumping(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::string& input = {});

// Gives the keyboard focus to the window whose title holds `title`, trying again while it is
// not yet mapped (focus on an unmapped window is refused) until the server agrees it has it.
bool FocusWindowNamed(const std::string& title, std::chrono::milliseconds timeout = 30s);

// Shorthand for RunPumping({"xdotool", args...}); fails the test when xdotool fails.
void Xdotool(const std::vector<std::string>& args);

// One key press as the text window recorded it.
struct RecordedKey {
    int key = 0;        // Qt::Key
    int modifiers = 0;  // Qt::KeyboardModifiers bits
    std::string text_hex;
};

// A real editor window (tests/support text_window) that has the keyboard focus once the
// constructor returns.
class TextWindow {
public:
    TextWindow();
    std::string Text() const;
    std::vector<RecordedKey> Keys() const;
    // True when a press of `qt_key` arrived with exactly `modifiers`.
    bool Received(int qt_key, int modifiers) const;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace parlomo::x11::testing
