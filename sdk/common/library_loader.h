#pragma once
// Shared libraries loaded by name from the folder of the library that asks for them, so that
// an SDK installation is one folder wherever it is placed.
#include <string>

namespace kwo {

// The folder (with a trailing "/") of the shared library or program that holds `address`;
// "" when it cannot be told.
std::string FolderOfAddress(const void* address);

// Opens lib`name`.so from the folder of `anchor`. Null on failure, with `error` holding the
// system's reason and `error_number` its errno.
void* LoadLibraryBeside(const void* anchor, const std::string& name, std::string* error,
                        int* error_number);
void* LibrarySymbol(void* handle, const char* name);
// 0, or -1 with the reason in `error`.
int FreeLibrary(void* handle, std::string* error);

}  // namespace kwo
