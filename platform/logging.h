#pragma once
// The program's log (glog): every level from information up, written to "log" beside the
// program when the program folder is writable (a build, a portable copy), else to the
// user's $XDG_STATE_HOME/parlomo (an installed program; see program_paths.h). Never to the
// folder the program was started from: that may be anyone's. The log holds what the user
// did, so the folder is the user's alone (0700, created when missing, narrowed when it is
// ours and wider) and so are the files (0600). Information lines are buffered for up to
// 1024 seconds, so whoever needs them on disk now (shut-down, tests) calls FlushLogs().
#include <string>

#include "platform/sys_status.h"

namespace parlomo {

// The name of the log folder inside a writable program folder.
inline constexpr char kLogFolderName[] = "log";

// Where the log goes now: ProgramFolder() + "log/" or UserStateFolder(); "" when neither
// is known (no program folder that may be written and no home folder).
std::string LogFolder();

// Initialises glog with the program's full path (from /proc/self/exe; `fallback_argv0`
// when that cannot be read). Safe to call more than once: later calls only check the
// folder. Fails when the log folder cannot be created (logging then goes to stderr only).
SysStatus SetUpLogging(const char* fallback_argv0);

// Writes every buffered line of every level to its file.
void FlushLogs();

}  // namespace parlomo
