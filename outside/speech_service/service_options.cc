/*
 * Fills a ServiceOptions from argv, starting from the defaults its struct declares. The flags
 * --help/-h, --wav-at-once and --debug-text take no value; every other option consumes the next
 * argument, and numeric ones must fall inside an inclusive range. Parsing stops at the first bad
 * argument with a message in `error`, but the options set before it stay set. --help does not end
 * the loop, so later arguments are still checked.
 */
#include "outside/speech_service/service_options.h"

#include <charconv>
#include <string_view>

namespace speech {

const char kServiceUsage[] =
    "usage: speech_service [options]\n"
    "  --port N              TCP port on 127.0.0.1 (default 2225; 0 picks a free one)\n"
    "  --wav FILE            record from this WAVE file instead of the capture device\n"
    "  --wav-at-once         deliver the whole file at start instead of at real-time pace\n"
    "  --device NAME         capture device whose name contains NAME (default: the system's)\n"
    "  --model-dir DIR       PocketSphinx models (default /usr/share/pocketsphinx/model)\n"
    "  --max-seconds N       longest recording kept (default 60)\n"
    "  --read-timeout-ms N   drop a client that has not sent its command by then (default 5000)\n"
    "  --quiet-ms N          pause that ends an incomplete command (default 150)\n"
    "  --max-connections N   connections served at once (default 32)\n"
    "  --debug-text          also log the words heard (by default only their length)\n";

namespace {

// The whole text must be a number: "12x" fails because `end` stops short of the text's end, and an
// empty text fails in from_chars. A value too big for int also fails. The range is inclusive, so
// "0" is refused for --max-seconds (1 to 3600) but accepted for --port (0 to 65535).
bool ParseNumber(std::string_view text, int low, int high, int* out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace

bool ParseServiceOptions(int argc, const char* const* argv, ServiceOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            options->help = true;
            continue;
        }
        if (name == "--wav-at-once") {
            options->wav_at_once = true;
            continue;
        }
        if (name == "--debug-text") {
            options->debug_text = true;
            continue;
        }
        // This check runs before the name is looked at, so both a value option given last (such as
        // a lone "--port") and an unknown flag given last get this message.
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + std::string(name);
            return false;
        }
        // The `++i` consumes the value so the loop skips over it. A value that looks like an
        // option, as in "--wav --port", is still taken as the value.
        std::string_view value = argv[++i];
        int number = 0;
        // Writes the parsed number into `number` and, on failure, builds a message such as: --port
        // needs a number from 0 to 65535, not "x".
        auto numeric = [&](int low, int high) {
            if (ParseNumber(value, low, high, &number)) return true;
            *error = std::string(name) + " needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + std::string(value) + "\"";
            return false;
        };
        if (name == "--port") {
            if (!numeric(0, 65535)) return false;
            options->port = number;
        } else if (name == "--wav") {
            options->wav = std::string(value);
        } else if (name == "--device") {
            options->device = value;
        } else if (name == "--model-dir") {
            options->model_root = std::string(value);
        } else if (name == "--max-seconds") {
            if (!numeric(1, 3600)) return false;
            options->max_seconds = number;
        } else if (name == "--read-timeout-ms") {
            // The upper bound, 3600000 ms, is one hour.
            if (!numeric(1, 3600000)) return false;
            options->limits.read_timeout = std::chrono::milliseconds(number);
        } else if (name == "--quiet-ms") {
            if (!numeric(1, 60000)) return false;
            options->limits.quiet = std::chrono::milliseconds(number);
        } else if (name == "--max-connections") {
            if (!numeric(1, 1024)) return false;
            options->limits.max_connections = number;
        } else {
            *error = "unknown option: " + std::string(name);
            // An unknown option that is followed by another argument arrives here after that
            // argument was consumed as its value.
            return false;
        }
    }
    return true;
}

}  // namespace speech
