#pragma once
// Command-line options of speech_service.
#include <filesystem>
#include <string>

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_service/command_reader.h"

namespace speech {

struct ServiceOptions {
    int port = 2225;
    std::filesystem::path wav;   // empty: record the capture device
    bool wav_at_once = false;
    std::string device;          // empty: the default capture device
    std::filesystem::path model_root = kDefaultModelRoot;
    int max_seconds = 60;        // longest recording kept
    ConnectionLimits limits;
    bool debug_text = false;     // log the words heard, not only their length
    bool help = false;
};

// Parses argv[1..]. False with the cause in `error` for unknown options or bad values.
bool ParseServiceOptions(int argc, const char* const* argv, ServiceOptions* options, std::string* error);

extern const char kServiceUsage[];

}  // namespace speech
