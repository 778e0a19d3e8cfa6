/*
 * Opens the SDK's system and recorder libraries from a folder and binds the kwo_ functions into
 * calls_. Load returns null, with the reason in error, when either library fails to open or any
 * symbol is missing. The destructor closes whatever was opened, so a partly built object gives
 * back its handles when Load drops it.
 */
#include "app/recognition/sdk_recorder/sdk_library.h"

#include <dlfcn.h>

namespace parlomo {
namespace {

template <typename Function>
bool Bind(void* library, const char* name, Function* function, std::string* missing) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    // Every bind still runs, but only the first missing name is kept for the message.
    if (*function == nullptr && missing->empty()) *missing = name;
    return *function != nullptr;
}

void* Open(const std::string& path, std::string* error) {
    // RTLD_NOW resolves everything at load time so failures appear here; RTLD_LOCAL keeps the
    // symbols private, which is why each lookup names its library.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error) {
        // dlerror may give nothing, so the path is named instead.
        const char* cause = dlerror();
        *error = cause ? cause : "cannot load " + path;
    }
    return library;
}

}  // namespace

std::unique_ptr<SdkLibraries> SdkLibraries::Load(const std::string& folder, std::string* error) {
    std::unique_ptr<SdkLibraries> libraries(new SdkLibraries());
    // folder and file name are joined with no separator added.
    libraries->system_ = Open(folder + kSdkSystemLibrary, error);
    if (libraries->system_ == nullptr) return nullptr;
    libraries->recorder_ = Open(folder + kSdkRecorderLibrary, error);
    // Returning null destroys libraries, whose destructor closes system_.
    if (libraries->recorder_ == nullptr) return nullptr;

    SdkCalls& c = libraries->calls_;
    std::string missing;
    Bind(libraries->system_, "kwo_init", &c.init, &missing);
    Bind(libraries->system_, "kwo_release", &c.release, &missing);
    Bind(libraries->system_, "kwo_get_error_info", &c.error_info, &missing);
    Bind(libraries->system_, "kwo_get_capability_list", &c.capability_list, &missing);
    Bind(libraries->system_, "kwo_free_capability_list", &c.free_capability_list, &missing);
    Bind(libraries->recorder_, "kwo_asr_recorder_init", &c.recorder_init, &missing);
    Bind(libraries->recorder_, "kwo_asr_recorder_load_grammar", &c.recorder_load_grammar, &missing);
    Bind(libraries->recorder_, "kwo_asr_recorder_release", &c.recorder_release, &missing);
    if (!missing.empty()) {
        if (error) *error = folder + ": the SDK libraries lack " + missing;
        return nullptr;
    }
    return libraries;
}

SdkLibraries::~SdkLibraries() {
    // The libraries are closed in the reverse order of opening.
    if (recorder_) dlclose(recorder_);
    if (system_) dlclose(system_);
}

}  // namespace parlomo
