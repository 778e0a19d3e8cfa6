#include "sdk/common/library_loader.h"

#include <dlfcn.h>

#include <cerrno>
#include <utility>

namespace kwo {

namespace {

// The reason the loader gave for the call that just failed. The state is read once and
// cleared before each call, so a reason left by an earlier lookup is never taken for it.
std::string LoaderReason(const std::string& call) {
    const char* reason = dlerror();
    return reason != nullptr ? std::string(reason) : call + " failed without a reason";
}

}  // namespace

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
    dlerror();
    errno = 0;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        int saved_errno = errno;
        if (error_number != nullptr) *error_number = saved_errno;
        std::string reason = LoaderReason("dlopen(" + path + ")");
        if (error != nullptr) *error = std::move(reason);
    }
    return handle;
}

void* LibrarySymbol(void* handle, const char* name) {
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

int FreeLibrary(void* handle, std::string* error) {
    dlerror();
    int result = dlclose(handle);
    if (result != 0) {
        std::string reason = LoaderReason("dlclose");
        if (error != nullptr) *error = std::move(reason);
    }
    return result;
}

}  // namespace kwo
