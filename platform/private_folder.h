#pragma once
// A folder only the current user can reach, for the program's lock and its local socket:
// $XDG_RUNTIME_DIR when it is the user's own folder, else $TMPDIR/parlomo-<uid>/ ($TMPDIR
// defaults to /tmp), created 0700 and used only when it is a real folder owned by the user
// with no access for others.
#include <string>

#include "platform/sys_status.h"

namespace parlomo {

// The folder, or "" with the cause in `cause`.
std::string PrivateRuntimeFolder(SysStatus* cause);

}  // namespace parlomo
