// Which modes a pair takes: its own, through Spanish, or none.
#include <gtest/gtest.h>

#include <fstream>

#include "outside/web_services/language_routes.h"
#include "tests/support/temp_dir.h"

namespace {

using Modes = std::vector<std::string>;

// The modes Debian's pair packages install, in their mixed naming.
const std::set<std::string> kInstalled = {"eng-spa", "spa-eng", "es-pt",   "pt-es",   "fr-es",  "es-fr",
                                          "ro-es",   "spa-ita", "ita-spa", "swe-dan", "dan-swe"};

TEST(FindRoute, DirectThroughSpanishOrNone) {
    const struct {
        const char* from;
        const char* to;
        std::optional<Modes> route;
    } cases[] = {
        {"en", "spa", Modes{"eng-spa"}},
        {"spa", "en", Modes{"spa-eng"}},
        {"spa", "pt", Modes{"es-pt"}},
        {"swe", "dan", Modes{"swe-dan"}},
        {"en", "pt", Modes{"eng-spa", "es-pt"}},
        {"fra", "en", Modes{"fr-es", "spa-eng"}},
        {"rom", "it", Modes{"ro-es", "spa-ita"}},
        {"en", "en", Modes{}},
        {"en", "rom", std::nullopt},   // no mode into Romanian
        {"en", "zh", std::nullopt},    // a table language without any pair
        {"swe", "en", std::nullopt},   // Swedish has no way to Spanish
        {"en", "xx", std::nullopt},    // not a table language
        {"eng", "spa", std::nullopt},  // Apertium's name is not the table's code
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::FindRoute(kInstalled, c.from, c.to), c.route) << c.from << " -> " << c.to;
    }
}

TEST(FindRoute, NothingInstalledTranslatesOnlyEqualLanguages) {
    EXPECT_EQ(web::FindRoute({}, "en", "spa"), std::nullopt);
    EXPECT_EQ(web::FindRoute({}, "jp", "jp"), Modes{});
}

TEST(InstalledModes, NamesOfTheModeFiles) {
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir / "modes";
    std::filesystem::create_directories(folder);
    for (const char* name : {"eng-spa.mode", "es-pt.mode", "README", "modes.xml"}) std::ofstream(folder / name) << "x";
    EXPECT_EQ(web::InstalledModes(folder), (std::set<std::string>{"eng-spa", "es-pt"}));
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(web::InstalledModes(folder).empty());
}

TEST(IsTableLanguage, TheTwentyEightCodes) {
    int count = 0;
    for (const char* code : {"en", "zh", "yue", "jp", "fra", "wyw", "kor", "spa", "th", "ara", "ru", "pt", "de", "it",
                             "el", "nl", "pl", "bul", "est", "dan", "fin", "cs", "rom", "slo", "swe", "hu", "cht",
                             "vie"})
        count += web::IsTableLanguage(code) ? 1 : 0;
    EXPECT_EQ(count, 28);
    for (const char* code : {"", "es", "fr", "eng", "EN", "auto"}) EXPECT_FALSE(web::IsTableLanguage(code)) << code;
}

}  // namespace
