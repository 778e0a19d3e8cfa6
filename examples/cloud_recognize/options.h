#pragma once
// The command line of cloud_recognize.
#include <string>

struct Options {
    std::string url = "http://127.0.0.1:8080";
    std::string app_key = "demo-app";
    std::string developer_key = "demo-dev";
    bool realtime = false;
    std::string encode = "none";  // none, alaw, ulaw, speex or opus
    std::string file;
};

// Reads argv into `options`; false with the cause in `error` (the usage is printed by the
// caller). `help` is set for --help, which needs nothing else.
bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error);

extern const char kUsage[];
