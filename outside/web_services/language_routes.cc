/*
 * Maps the translation table's language codes to the names Apertium mode files use, and picks a
 * route of one or two installed modes between two codes. FindRoute looks both codes up in one
 * fixed table and tries every pairing of their mode names against the set InstalledModes read from
 * the folder. When no pairing is installed, it falls back to two steps through Spanish. Nothing is
 * kept between calls: the caller passes the mode set each time.
 */
#include "outside/web_services/language_routes.h"

#include <array>

namespace web {
namespace {

struct TableLanguage {
    std::string_view api_code;
    // The names Apertium's modes give the language: three letters in the newer pairs, two
    // in the older ones. Empty where Debian has no pair with it.
    std::array<std::string_view, 2> mode_names;
};

constexpr TableLanguage kLanguages[] = {
    {"en", {"eng", "en"}},  {"zh", {}},             {"yue", {}},           {"jp", {"jpn", "ja"}},
    {"fra", {"fra", "fr"}}, {"wyw", {}},            {"kor", {"kor", "ko"}}, {"spa", {"spa", "es"}},
    {"th", {"tha", "th"}},  {"ara", {"ara", "ar"}}, {"ru", {"rus", "ru"}},  {"pt", {"por", "pt"}},
    {"de", {"deu", "de"}},  {"it", {"ita", "it"}},  {"el", {"ell", "el"}},  {"nl", {"nld", "nl"}},
    {"pl", {"pol", "pl"}},  {"bul", {"bul", "bg"}}, {"est", {"est", "et"}}, {"dan", {"dan", "da"}},
    {"fin", {"fin", "fi"}}, {"cs", {"ces", "cs"}},  {"rom", {"ron", "ro"}}, {"slo", {"slv", "sl"}},
    {"swe", {"swe", "sv"}}, {"hu", {"hun", "hu"}},  {"cht", {}},           {"vie", {"vie", "vi"}},
};

const TableLanguage* Find(std::string_view api_code) {
    for (const TableLanguage& language : kLanguages)
        if (language.api_code == api_code) return &language;
    return nullptr;
}

std::optional<std::string> DirectMode(const std::set<std::string>& modes, const TableLanguage& from,
                                      const TableLanguage& to) {
    // Three-letter names are tried before two-letter ones on both sides: eng and spa give eng-spa,
    // then eng-es, en-spa and en-es, and the first one installed wins.
    for (std::string_view a : from.mode_names) {
        for (std::string_view b : to.mode_names) {
            // An entry with empty names is skipped, so a language listed with {} never forms a
            // mode, directly or through Spanish.
            if (a.empty() || b.empty()) continue;
            std::string mode = std::string(a) + "-" + std::string(b);
            if (modes.count(mode) != 0) return mode;
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsTableLanguage(std::string_view api_code) { return Find(api_code) != nullptr; }

std::set<std::string> InstalledModes(const std::filesystem::path& folder) {
    std::set<std::string> modes;
    std::error_code ec;
    // The error_code form turns a missing or unreadable folder into an empty set instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".mode") modes.insert(entry.path().stem().string());
    }
    return modes;
}

std::optional<std::vector<std::string>> FindRoute(const std::set<std::string>& modes, std::string_view from,
                                                  std::string_view to) {
    const TableLanguage* source = Find(from);
    const TableLanguage* target = Find(to);
    if (source == nullptr || target == nullptr) return std::nullopt;
    // Codes are compared as table entries, so equal codes give an empty list before any mode is
    // looked at.
    if (source == target) return std::vector<std::string>{};
    if (auto direct = DirectMode(modes, *source, *target)) return std::vector<std::string>{*direct};
    // "spa" is in the table, so this lookup never gives null.
    const TableLanguage& spanish = *Find("spa");
    auto first = DirectMode(modes, *source, spanish);
    auto second = DirectMode(modes, spanish, *target);
    if (!first || !second) return std::nullopt;
    return std::vector<std::string>{*first, *second};
}

}  // namespace web
