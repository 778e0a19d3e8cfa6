/*
 * Parses the service's command line into CloudOptions. Every option except --help and -h takes the
 * next argument as its value, and numeric values pass through ParseNumber with a range of their
 * own. The first bad argument stops parsing with a message in *error, while options already set
 * stay set. kCloudUsage is the matching help text.
 */
#include "outside/cloud_service/cloud_options.h"

#include <charconv>
#include <string_view>

namespace cloud {

const char kCloudUsage[] =
    "usage: cloud_service [options]\n"
    "  --port N                      HTTP port on 127.0.0.1 (default 0: a free one, printed)\n"
    "  --accounts FILE               the accounts requests may sign with, one APPKEY:DEVELOPERKEY\n"
    "                                a line, in a file of this user's, mode 0600 (none: every\n"
    "                                request is refused)\n"
    "  --model-dir DIR               PocketSphinx models (default /usr/share/pocketsphinx/model)\n"
    "  --max-body-bytes N            largest request body (default 8388608; larger ones get 413)\n"
    "Endpoints: POST /recognise (free talk one-shot, in real-time pieces and in continuous mode;\n"
    "           grammar and dialog one-shot), POST /ConfirmResult.\n";

namespace {

bool ParseNumber(std::string_view text, long long low, long long high, long long* out) {
    long long value = 0;
    // from_chars takes no leading spaces or '+', and all of the text must be used: "80x" and ""
    // fail, and a number beyond long long gives an error code.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace

bool ParseCloudOptions(int argc, const char* const* argv, CloudOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            options->help = true;
            continue;
        }
        // An option given last without a value is reported the same way as an unknown one.
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + std::string(name);
            return false;
        }
        // The value is taken before the name is checked, so an unknown option followed by another
        // argument reports "unknown option".
        std::string_view value = argv[++i];
        long long number = 0;
        auto numeric = [&](long long low, long long high) {
            if (ParseNumber(value, low, high, &number)) return true;
            *error = std::string(name) + " needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + std::string(value) + "\"";
            return false;
        };
        if (name == "--port") {
            // 0 is allowed; the usage text says it picks a free port.
            if (!numeric(0, 65535)) return false;
            options->port = static_cast<int>(number);
        } else if (name == "--accounts") {
            if (value.empty()) {
                *error = "--accounts needs a file";
                return false;
            }
            options->accounts_file = std::string(value);
        } else if (name == "--model-dir") {
            // Unlike --accounts, an empty model directory is accepted as given.
            options->model_root = std::string(value);
        } else if (name == "--max-body-bytes") {
            // The upper bound 1 << 30 is 1073741824 bytes.
            if (!numeric(1, 1LL << 30)) return false;
            options->max_body = static_cast<size_t>(number);
        } else {
            *error = "unknown option: " + std::string(name);
            return false;
        }
    }
    return true;
}

}  // namespace cloud
