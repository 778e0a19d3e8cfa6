/*
 * Opens the msc shared library with dlopen and resolves its five entry points into an MscCalls
 * implementation, so the recognizer reaches the library only through that interface.
 * LoadMscLibrary opens the file, wraps the handle in LoadedMscLibrary and has it bind every
 * symbol; the object's destructor closes the handle, so a library lacking a symbol is unloaded
 * again when the unique_ptr is dropped on the failure return. ExecutableFolder supplies the folder
 * the library is looked for in.
 */
#include "app/recognition/msc_dictation/msc_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "platform/program_paths.h"

namespace parlomo {
namespace {

// Each override forwards its arguments unchanged to the pointer Bind resolved, so it may be called
// only after a Bind that reported nothing missing; LoadMscLibrary hands out the object only in
// that case.
class LoadedMscLibrary final : public MscCalls {
public:
    explicit LoadedMscLibrary(void* handle) : handle_(handle) {}
    ~LoadedMscLibrary() override { dlclose(handle_); }
    LoadedMscLibrary(const LoadedMscLibrary&) = delete;
    LoadedMscLibrary& operator=(const LoadedMscLibrary&) = delete;

    // The names missing from the library, empty when every one was found.
    std::string Bind() {
        std::string missing;
        // The cast target is the slot's own function-pointer type, taken from its declaration, so
        // each name is bound with the signature msc_api.h declares for it.
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle_, name));
            // Every name is tried even after one fails, so the message lists all that are missing:
            // with QISRAudioWrite and QISRSessionEnd absent it reads "QISRAudioWrite,
            // QISRSessionEnd".
            if (slot == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
        };
        bind(login_, "MSPLogin");
        bind(session_begin_, "QISRSessionBegin");
        bind(audio_write_, "QISRAudioWrite");
        bind(get_result_, "QISRGetResult");
        bind(session_end_, "QISRSessionEnd");
        return missing;
    }

    int Login(const char* user, const char* password, const char* params) override {
        return login_(user, password, params);
    }
    const char* SessionBegin(const char* grammar_list, const char* params, int* error_code) override {
        return session_begin_(grammar_list, params, error_code);
    }
    int AudioWrite(const char* session_id, const void* data, unsigned int length, int audio_status,
                   int* endpoint_status, int* recog_status) override {
        return audio_write_(session_id, data, length, audio_status, endpoint_status, recog_status);
    }
    const char* GetResult(const char* session_id, int* recog_status, int wait_time, int* error_code) override {
        return get_result_(session_id, recog_status, wait_time, error_code);
    }
    int SessionEnd(const char* session_id, const char* hints) override {
        return session_end_(session_id, hints);
    }

private:
    void* handle_;
    // Typed after the library header's declarations; null until Bind finds the name.
    decltype(&::MSPLogin) login_ = nullptr;
    decltype(&::QISRSessionBegin) session_begin_ = nullptr;
    decltype(&::QISRAudioWrite) audio_write_ = nullptr;
    decltype(&::QISRGetResult) get_result_ = nullptr;
    decltype(&::QISRSessionEnd) session_end_ = nullptr;
};

}  // namespace

std::unique_ptr<MscCalls> LoadMscLibrary(const std::string& folder, std::string* error) {
    std::string path = folder + kMscLibraryFile;
    // Clears any earlier dl error, so the dlerror read after a failed dlopen describes this call.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        if (error) *error = reason != nullptr ? reason : "dlopen(" + path + ") failed without a reason";
        return nullptr;
    }
    // From here the object owns the handle, so the early return below closes the library again.
    auto library = std::make_unique<LoadedMscLibrary>(handle);
    std::string missing = library->Bind();
    if (!missing.empty()) {
        if (error) *error = path + " lacks " + missing;
        return nullptr;
    }
    return library;
}

std::string ExecutableFolder() {
    std::string path = ProgramPath();
    std::size_t slash = path.rfind('/');
    // Everything up to and including the last '/': "/opt/app/bin/parlomo" gives "/opt/app/bin/"; a
    // path with no slash gives "./", the working directory.
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace parlomo
