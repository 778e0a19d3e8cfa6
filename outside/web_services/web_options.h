#pragma once
// Command-line options of web_services.
#include <chrono>
#include <filesystem>
#include <string>

namespace web {

// The account the translation endpoint accepts. The defaults are the ones Parlomo signs with,
// so that a fresh installation translates without configuration.
struct TranslationAccount {
    std::string appid = "58272785326917170";
    std::string key = "Lr7TbW2qYd4NxE9sKa3P";
};

struct WebOptions {
    int port = 2226;
    std::filesystem::path files;  // empty: no static files
    TranslationAccount account;
    std::string engine_id = "2be19b75f5313456c5756612c7b16e75";
    std::string apertium = "apertium";  // looked up on PATH when it has no slash
    std::filesystem::path modes = "/usr/share/apertium/modes";
    std::chrono::milliseconds translate_limit{10000};
    std::filesystem::path db;  // the report store; empty: DefaultReportDbPath
    bool help = false;
};

// Parses argv[1..]. False with the cause in `error` for unknown options or bad values.
bool ParseWebOptions(int argc, const char* const* argv, WebOptions* options, std::string* error);

extern const char kWebUsage[];

// Where the report store lives without --db: $XDG_STATE_HOME/parlomo/web_services.sqlite,
// with ~/.local/state for an unset, empty or relative XDG_STATE_HOME (as the XDG base
// directories say). Empty when neither that nor `home` is usable. The arguments are the
// environment's values, null when unset.
std::filesystem::path DefaultReportDbPath(const char* xdg_state_home, const char* home);

}  // namespace web
