#pragma once
// A real xterm on the suite's X server whose shell records the bytes it reads, raw (no
// line editing, no echo), into a file: what a dictation typed or pasted there.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>

namespace parlomo::x11::testing {

class RecordingXterm {
public:
    // Returns once the recorder is reading and the xterm has the keyboard focus; throws
    // std::runtime_error when either does not happen.
    RecordingXterm();
    // Everything the recorder read so far.
    std::string Typed() const;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace parlomo::x11::testing
