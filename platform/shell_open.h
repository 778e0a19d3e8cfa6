#pragma once
// Opening a program, a file, a folder or a web address, as the desktop would on a
// double-click. Nothing is ever run through a shell command line: the target and each
// argument reach the started program exactly as given.
//
//   - A target that starts with a URL scheme ("https://...", "mailto:...", any
//     `letter *(letter / digit / "+" / "-" / ".") ":"`) is an address, whatever files
//     exist: it goes to `xdg-open` as its one argument; `args` are not passed then
//     (xdg-open takes none).
//   - A bare name (no '/') is a program looked up on PATH, and only there: entries that
//     are empty, "." or otherwise relative are skipped, so that nothing is ever taken from
//     the folder the program happens to run in. Found, it is started with `args`.
//   - A path that names an executable file is started directly with `args`; any other
//     existing path (a document, a folder) goes to `xdg-open`, with "./" put before a
//     relative path that starts with '-' so that it cannot be read as an option.
//   - Anything else fails with ENOENT (a bare name not on PATH, a missing path), without
//     starting anything.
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
