/*
 * Turns the command line into WebOptions and works out where the report database goes by default.
 * ParseWebOptions walks argv as name and value pairs, checks numbers through ParseNumber and
 * rejects empty text values. It stops at the first error, and fields set before that stay set.
 * kWebUsage is the help text, and DefaultReportDbPath supplies the location when no --db is given.
 */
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
    "  --db PATH           the SQLite file that keeps the reports and feedback, created with\n"
    "                      its folders when missing\n"
    "                      (default $XDG_STATE_HOME/parlomo/web_services.sqlite,\n"
    "                      XDG_STATE_HOME defaulting to ~/.local/state)\n"
    "  --help              this text\n"
    "\n"
    "endpoints (GET or POST with the header X-Parlomo: 1, values in the query,\n"
    "percent-encoded) and their keys; requests with an Origin header are refused:\n"
    "  /api/trans/vip/translate          q from to appid salt sign\n"
    "  /qalu/saapi.json                  question engineid language\n"
    "  /tv-server/informationSubmission  uuid customerChannel sn pushChannelId imei version\n"
    "  /mouseRequestHabitDao.json        uuid customerChannel action_type resultCode imei version\n"
    "  /feedback.json                    feedback_content uuid customerChannel\n"
    "The last three store one row each in the --db tables device_reports, key_reports and\n"
    "feedback (columns: id, received_at and the keys) and answer {\"rc\":\"0\"}; refusals store\n"
    "nothing and answer {\"rc\":\"N\",\"msg\":\"...\"}: 1 a key missing, 2 a value over 4096\n"
    "bytes or not UTF-8, 3 action_type not key_down or key_up, or resultCode not an integer,\n"
    "4 the store failed. Empty values are stored empty.\n"
    "Files for the update check: DIR/update/<channel>/update.txt, DIR/download/ParlomoGEN.exe.\n";

namespace {

// The whole text must be a decimal integer within [low, high]. from_chars takes no leading spaces
// or '+', so " 80", "+80" and "80x" all fail, and "-1" parses but falls below every low used here.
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
        // Help takes no value, and parsing goes on after it, so a later bad option still fails.
        if (name == "--help" || name == "-h") {
            options->help = true;
            continue;
        }
        // Every other name needs a following argument. This is checked before the name is known,
        // so a trailing unknown option gets the combined message.
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + std::string(name);
            return false;
        }
        // The value is consumed even for an unknown name. A form such as "--port=80" is not split,
        // so it counts as unknown, or as missing a value when it comes last.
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
        // A repeated option overwrites the earlier value.
        if (name == "--port") {
            // 0 is accepted here; the usage text gives it as picking a free port.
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
        } else if (name == "--db") {
            if (!not_empty()) return false;
            options->db = std::string(value);
        } else if (name == "--translate-ms") {
            // From one millisecond up to ten minutes.
            if (!numeric(1, 600000)) return false;
            options->translate_limit = std::chrono::milliseconds(number);
        } else {
            *error = "unknown option: " + std::string(name);
            return false;
        }
    }
    return true;
}

std::filesystem::path DefaultReportDbPath(const char* xdg_state_home, const char* home) {
    std::filesystem::path state;
    // is_absolute rejects an empty or relative value, so XDG_STATE_HOME set to "" or "state" falls
    // back to home. With home "/home/u" the result is
    // /home/u/.local/state/parlomo/web_services.sqlite.
    if (xdg_state_home && std::filesystem::path(xdg_state_home).is_absolute()) {
        state = xdg_state_home;
    } else if (home && std::filesystem::path(home).is_absolute()) {
        state = std::filesystem::path(home) / ".local" / "state";
    } else {
        // An empty path tells the caller there is no default; nothing is created here.
        return {};
    }
    return state / "parlomo" / "web_services.sqlite";
}

}  // namespace web
