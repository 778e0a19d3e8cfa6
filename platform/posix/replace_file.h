#pragma once
// Replacing a file's whole content so that a reader, or a crash at any moment, sees the
// old file or the new one and never a mix: the new content goes to a temporary file in the
// same folder, reaches the disk, and is renamed over the target.
#include <string>
#include <sys/types.h>

#include "platform/sys_status.h"

namespace parlomo {

// Makes `target` hold `bytes` with permissions `mode`. The folder must exist. A symbolic
// link at `target` is replaced by the file, not followed. Fails with the cause (the
// operation, the file and the system's error); nothing is left behind then.
SysStatus ReplaceFile(const std::string& target, const std::string& bytes, mode_t mode);

}  // namespace parlomo
