#include "sdk/common/library_loader.h"

#include <dlfcn.h>

#include <cerrno>

namespace kwo {

std::string FolderOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void* LoadLibraryBeside(const void* anchor, const std::string& name, std::string* error,
                        int* error_number) {
    std::string path = FolderOfAddress(anchor) + "lib" + name + ".so";
    errno = 0;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error_number != nullptr) *error_number = errno;
        const char* reason = dlerror();
        if (error != nullptr) *error = reason != nullptr ? reason : path;
    }
    return handle;
}

void* LibrarySymbol(void* handle, const char* name) {
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

int FreeLibrary(void* handle, std::string* error) {
    if (dlclose(handle) == 0) return 0;
    const char* reason = dlerror();
    if (error != nullptr) *error = reason != nullptr ? reason : "dlclose failed";
    return -1;
}

}  // namespace kwo
