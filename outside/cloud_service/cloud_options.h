#pragma once
// Command-line options of cloud_service.
#include <cstddef>
#include <filesystem>
#include <string>

#include "outside/speech_recognizer/english_model.h"

namespace cloud {

// Two minutes of 16 kHz 16-bit audio and room to spare: the engine sends at most
// `maxseconds` of audio per request, and nothing it sends comes near this.
inline constexpr size_t kDefaultMaxBody = 8 * 1024 * 1024;

struct CloudOptions {
    int port = 0;
    std::filesystem::path accounts_file;  // empty: no account, every request refused
    std::filesystem::path model_root = speech::kDefaultModelRoot;
    size_t max_body = kDefaultMaxBody;
    bool help = false;
};

// Parses argv[1..]. False with the cause in `error` for unknown options or bad values.
bool ParseCloudOptions(int argc, const char* const* argv, CloudOptions* options, std::string* error);

extern const char kCloudUsage[];

}  // namespace cloud
