#pragma once
// Which Apertium modes translate between two languages of the translation table. A pair
// with a mode of its own goes directly; any other goes through Spanish, the language most
// of Debian's pairs share, when both halves exist.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// Whether `api_code` is one of the 28 codes of the translation table ("en", "spa", "jp", …).
bool IsTableLanguage(std::string_view api_code);

// The installed modes ("eng-spa", "es-pt", …): the names of the *.mode files in `folder`.
// Empty when the folder cannot be read.
std::set<std::string> InstalledModes(const std::filesystem::path& folder);

// The modes to run one after another to translate `from` into `to`; nullopt when the
// installed modes cannot do it. Equal languages need no mode: an empty list.
std::optional<std::vector<std::string>> FindRoute(const std::set<std::string>& modes, std::string_view from,
                                                  std::string_view to);

}  // namespace web
