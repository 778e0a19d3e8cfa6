#pragma once
// The program's log (glog): every level from information up, written to "./log" under the
// current folder when the program folder is writable (a build, a portable copy), else to
// the user's $XDG_STATE_HOME/parlomo (an installed program; see program_paths.h); the
// folder is created when missing. Information lines are buffered for up to
// 1024 seconds, so whoever needs them on disk now (shut-down, tests) calls FlushLogs().
#include "platform/sys_status.h"

namespace parlomo {

inline constexpr char kLogFolder[] = "./log";

// Initialises glog with the program's full path (from /proc/self/exe; `fallback_argv0`
// when that cannot be read). Safe to call more than once: later calls only check the
// folder. Fails when the log folder cannot be created (logging then goes to stderr only).
SysStatus SetUpLogging(const char* fallback_argv0);

// Writes every buffered line of every level to its file.
void FlushLogs();

}  // namespace parlomo
