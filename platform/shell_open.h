#pragma once
// Opening a program, a file, a folder or a web address, as the desktop would on a
// double-click. Nothing is ever run through a shell command line: the target and each
// argument reach the started program exactly as given.
//
//   - A target that names an executable file (a path, or a bare name found on PATH) is
//     started directly with `args`.
//   - Anything else that exists (a document, a folder) and anything with a URL scheme
//     ("https://...", "mailto:...") goes to `xdg-open` as its one argument; `args` are
//     not passed then (xdg-open takes none).
//   - A target that is neither fails with ENOENT, without starting anything.
// Started programs are detached: they get their own session, are not waited for, and
// leave no zombie behind. Open returns once the program has been started (or failed to);
// it never waits for it to end.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_status.h"

namespace parlomo {

class ShellOpen {
public:
    virtual ~ShellOpen() = default;

    // `target` and `args` are narrow text (the locale's encoding, as file names are).
    // Fails with the cause: a missing target (ENOENT), a file that cannot be executed
    // (the exec error, e.g. EACCES or ENOEXEC), or a failure to start at all.
    virtual SysStatus Open(const std::string& target, const std::vector<std::string>& args = {}) = 0;

    // The same for UTF-16 text, converted to the narrow encoding first.
    SysStatus Open(std::u16string_view target, const std::vector<std::u16string>& args = {});
};

// The system's shell (PosixShellOpen with xdg-open on this system).
std::unique_ptr<ShellOpen> MakeShellOpen();

}  // namespace parlomo
