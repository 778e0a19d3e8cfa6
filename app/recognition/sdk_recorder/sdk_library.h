#pragma once
// kwo_sys and the recorder library as the program binds them: loaded at run time from the
// program's folder, so that Parlomo starts and works without them (the SDK is an extra, and a
// missing or broken copy must not keep the program from its voice key).
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/include/kwo_sys.h"

namespace parlomo {

// The SDK functions the client calls, as found in the libraries.
struct SdkCalls {
    int (*init)(const char* config) = nullptr;                                  // kwo_init
    int (*release)() = nullptr;                                                 // kwo_release
    const char* (*error_info)(int code) = nullptr;                              // kwo_get_error_info
    int (*capability_list)(const char* type, KwoCapabilityList* list) = nullptr;
    int (*free_capability_list)(KwoCapabilityList* list) = nullptr;
    int (*recorder_init)(const char* config, const AsrRecorderCallbacks* callbacks) = nullptr;
    int (*recorder_load_grammar)(const char* config, const char* grammar, uint32_t* id) = nullptr;
    int (*recorder_release)() = nullptr;
};

inline constexpr char kSdkSystemLibrary[] = "libkwo_sys.so.1";
inline constexpr char kSdkRecorderLibrary[] = "libkwo_asr_recorder.so.1";

// Both libraries, loaded while the object lives.
class SdkLibraries {
public:
    // Loads them from `folder` (ending in '/'); null with the cause in `error` (may be null)
    // when either cannot be loaded or lacks a function.
    static std::unique_ptr<SdkLibraries> Load(const std::string& folder, std::string* error);
    ~SdkLibraries();
    SdkLibraries(const SdkLibraries&) = delete;
    SdkLibraries& operator=(const SdkLibraries&) = delete;

    const SdkCalls& calls() const { return calls_; }

private:
    SdkLibraries() = default;

    void* system_ = nullptr;
    void* recorder_ = nullptr;
    SdkCalls calls_;
};

}  // namespace parlomo
