#include "outside/web_services/web_options.h"

#include <charconv>
#include <string_view>

namespace web {

const char kWebUsage[] =
    "usage: web_services [options]\n"
    "  --port N            HTTP port on 127.0.0.1 (default 2226; 0 picks a free one)\n"
    "  --files DIR         serve the files under DIR at \"/\" (default: none)\n"
    "  --appid ID          application id the translation endpoint accepts\n"
    "                      (default 58272785326917170)\n"
    "  --key KEY           secret key of the translation signature (default: Parlomo's)\n"
    "  --engine-id ID      engine id the question-answer endpoint accepts\n"
    "                      (default 2be19b75f5313456c5756612c7b16e75)\n"
    "  --apertium PROGRAM  the Apertium program (default: apertium on PATH)\n"
    "  --modes DIR         folder of Apertium's installed modes (default /usr/share/apertium/modes)\n"
    "  --translate-ms N    time limit of one translation (default 10000)\n"
    "  --help              this text\n";

namespace {

bool ParseNumber(std::string_view text, int low, int high, int* out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace

bool ParseWebOptions(int argc, const char* const* argv, WebOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            options->help = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + std::string(name);
            return false;
        }
        std::string_view value = argv[++i];
        int number = 0;
        auto numeric = [&](int low, int high) {
            if (ParseNumber(value, low, high, &number)) return true;
            *error = std::string(name) + " needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + std::string(value) + "\"";
            return false;
        };
        auto not_empty = [&] {
            if (!value.empty()) return true;
            *error = std::string(name) + " needs a value";
            return false;
        };
        if (name == "--port") {
            if (!numeric(0, 65535)) return false;
            options->port = number;
        } else if (name == "--files") {
            if (!not_empty()) return false;
            options->files = std::string(value);
        } else if (name == "--appid") {
            if (!not_empty()) return false;
            options->account.appid = value;
        } else if (name == "--key") {
            if (!not_empty()) return false;
            options->account.key = value;
        } else if (name == "--engine-id") {
            if (!not_empty()) return false;
            options->engine_id = value;
        } else if (name == "--apertium") {
            if (!not_empty()) return false;
            options->apertium = value;
        } else if (name == "--modes") {
            if (!not_empty()) return false;
            options->modes = std::string(value);
        } else if (name == "--translate-ms") {
            if (!numeric(1, 600000)) return false;
            options->translate_limit = std::chrono::milliseconds(number);
        } else {
            *error = "unknown option: " + std::string(name);
            return false;
        }
    }
    return true;
}

}  // namespace web
