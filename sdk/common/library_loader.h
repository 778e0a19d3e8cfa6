#pragma once
// Shared libraries loaded by name from the folder of the library that asks for them, so that
// an SDK installation is one folder wherever it is placed.
#include <string>

namespace kwo {

// The folder (with a trailing "/") of the shared library or program that holds `address`;
// "" when it cannot be told.
std::string FolderOfAddress(const void* address);

// Opens lib`name`.so from the folder of `anchor`. Null on failure, with `error` holding the
// loader's own reason (dlerror) and `error_number` the errno the attempt left, 0 when it set
// none (the loader does not promise one).
void* LoadLibraryBeside(const void* anchor, const std::string& name, std::string* error,
                        int* error_number);
void* LibrarySymbol(void* handle, const char* name);
// 0, or dlclose's own non-zero result with the loader's reason (dlerror) in `error`.
int FreeLibrary(void* handle, std::string* error);

}  // namespace kwo
