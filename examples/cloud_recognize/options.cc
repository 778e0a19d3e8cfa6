/*
 * Turns cloud_recognize's arguments into an Options value and holds the usage text that the caller
 * prints with any error. Each value that ends up in an SDK configuration string is checked here,
 * because a comma or an empty value would break the key=value list built from it. The key pair is
 * accepted only as a pair, so a custom key never mixes with a default one.
 */
#include "options.h"

#include <cstring>

const char kUsage[] =
    "usage: cloud_recognize [--url URL] [--appkey K --devkey D] [--realtime]\n"
    "                       [--encode none|alaw|ulaw|speex|opus] FILE.wav\n"
    "  FILE.wav     mono 16-bit PCM at 16000 or 8000 Hz\n"
    "  --url        the cloud recognition service (default http://127.0.0.1:8080)\n"
    "  --appkey     application key, with --devkey its developer key\n"
    "               (default demo-app and demo-dev)\n"
    "  --realtime   send the audio in pieces of 100 ms as if it were being spoken, then\n"
    "               fetch the result; without it the file goes in one request\n"
    "  --encode     how the audio travels (default none)\n";

namespace {

// The SDK's configuration strings are "key=value" pairs joined by ",": a value must not
// hold a "," and must not be empty.
bool FitsConfig(const std::string& value) {
    return !value.empty() && value.find(',') == std::string::npos;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error) {
    *help = false;
    bool app_key = false;
    bool developer_key = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value and advances i past it. A --url at the end of the
        // line gives "--url needs a value".
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *into = argv[++i];
            if (!FitsConfig(*into)) {
                *error = arg + " must be non-empty and hold no ','";
                return false;
            }
            return true;
        };
        // --help returns at once, so the arguments after it go unchecked.
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        } else if (arg == "--url") {
            if (!value(&options->url)) return false;
        } else if (arg == "--appkey") {
            if (!value(&options->app_key)) return false;
            app_key = true;
        } else if (arg == "--devkey") {
            if (!value(&options->developer_key)) return false;
            developer_key = true;
        } else if (arg == "--realtime") {
            options->realtime = true;
        } else if (arg == "--encode") {
            if (!value(&options->encode)) return false;
            const std::string& e = options->encode;
            if (e != "none" && e != "alaw" && e != "ulaw" && e != "speex" && e != "opus") {
                *error = "unknown encoding '" + e + "'";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        } else if (!options->file.empty()) {
            *error = "one file at a time";
            return false;
        } else {
            // A lone "-" is not an option and lands here as the file name. A second name is
            // refused by the branch above.
            options->file = arg;
        }
    }
    // Both flags or neither: "--appkey app-3 x.wav" sets only app_key and fails here.
    if (app_key != developer_key) {
        *error = "--appkey and --devkey go together";
        return false;
    }
    // Checked after the loop, so a missing file is reported only once every option has parsed.
    if (options->file.empty()) {
        *error = "no file given";
        return false;
    }
    return true;
}
