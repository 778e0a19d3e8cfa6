#pragma once
// The msc library bound by name at run time: libmsc.so from the program's folder, its five
// functions found with dlsym. The library stays loaded as long as the object lives.
#include <memory>
#include <string>

#include "app/recognition/msc_dictation/msc_calls.h"

namespace parlomo {

inline constexpr char kMscLibraryFile[] = "libmsc.so";

// Loads `folder` + "libmsc.so" (`folder` ends in '/'); null when the library cannot be
// loaded or lacks one of the five functions, with the cause in `error` (may be null).
std::unique_ptr<MscCalls> LoadMscLibrary(const std::string& folder, std::string* error);

// The folder of the running executable (not the program folder that PARLOMO_PROGRAM_DIR
// may move: the library is installed beside the executable), with a trailing '/'.
std::string ExecutableFolder();

}  // namespace parlomo
