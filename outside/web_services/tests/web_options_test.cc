/*
 * Checks the command-line parser of the web services and the default path of the report database.
 * An empty argument list must leave the built-in defaults, each flag must set its field, and bad,
 * missing or unknown values must fail with an error that names the flag. The default database path
 * is derived from XDG_STATE_HOME or HOME, and it comes out empty when neither of them is a usable
 * absolute path.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outside/web_services/web_options.h"

namespace {

// Puts a program name in front because the parser takes argc and argv as main receives them; args
// is taken by value, so the insert leaves the caller's list alone.
bool Parse(std::vector<const char*> args, web::WebOptions* options, std::string* error) {
    args.insert(args.begin(), "web_services");
    return web::ParseWebOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(WebOptions, DefaultsAreTheOnesParlomoUses) {
    web::WebOptions options;
    std::string error;
    ASSERT_TRUE(Parse({}, &options, &error)) << error;
    EXPECT_EQ(options.port, 2226);
    EXPECT_TRUE(options.files.empty());
    EXPECT_EQ(options.account.appid, "58272785326917170");
    EXPECT_EQ(options.account.key, "Lr7TbW2qYd4NxE9sKa3P");
    EXPECT_EQ(options.engine_id, "2be19b75f5313456c5756612c7b16e75");
    // files and db are empty by default, and the report path is then left to DefaultReportDbPath.
    EXPECT_TRUE(options.db.empty());
    EXPECT_FALSE(options.help);
}

TEST(WebOptions, ReadsEveryOption) {
    web::WebOptions options;
    std::string error;
    // --help sits last and still sets help without cutting short the other values.
    ASSERT_TRUE(Parse({"--port", "0", "--files", "/srv/x", "--appid", "1", "--key", "k", "--engine-id", "e",
                       "--apertium", "/bin/true", "--modes", "/m", "--translate-ms", "250", "--db", "r/s.sqlite", "--help"},
                      &options, &error))
        << error;
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.files, "/srv/x");
    EXPECT_EQ(options.account.appid, "1");
    EXPECT_EQ(options.account.key, "k");
    EXPECT_EQ(options.engine_id, "e");
    EXPECT_EQ(options.apertium, "/bin/true");
    EXPECT_EQ(options.modes, "/m");
    // translate_limit is a duration in milliseconds, so "250" reads back as a count of 250.
    EXPECT_EQ(options.translate_limit.count(), 250);
    EXPECT_EQ(options.db, "r/s.sqlite");
    EXPECT_TRUE(options.help);
}

// Only the start of each message is fixed: the error must contain the cause. The port must lie in
// 0..65535, --translate-ms must be at least 1, --appid and --db refuse empty values, and a flag at
// the end with no value is reported as missing.
TEST(WebOptions, RefusesBadValuesWithTheirCause) {
    const struct {
        std::vector<const char*> args;
        const char* cause;
    } cases[] = {
        {{"--port", "65536"}, "--port needs a number from 0 to 65535"},
        {{"--port", "12x"}, "--port needs a number"},
        {{"--port"}, "missing value: --port"},
        {{"--translate-ms", "0"}, "--translate-ms needs a number from 1"},
        {{"--appid", ""}, "--appid needs a value"},
        {{"--db", ""}, "--db needs a value"},
        {{"--colour", "red"}, "unknown option: --colour"},
    };
    for (const auto& c : cases) {
        web::WebOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &options, &error)) << c.cause;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
}

// An absolute XDG_STATE_HOME wins even when HOME is unset ("/s" gives
// "/s/parlomo/web_services.sqlite"). Otherwise an absolute HOME gives
// HOME/.local/state/parlomo/web_services.sqlite. Unset, empty or relative values are skipped, and
// if nothing is left the result is an empty string.
TEST(WebOptions, TheDefaultStoreFollowsTheStateFolderOfTheUser) {
    const struct {
        const char* xdg_state_home;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/s", "/home/u", "/s/parlomo/web_services.sqlite"},
        {nullptr, "/home/u", "/home/u/.local/state/parlomo/web_services.sqlite"},
        {"", "/home/u", "/home/u/.local/state/parlomo/web_services.sqlite"},
        // A relative XDG_STATE_HOME is to be ignored.
        {"state", "/home/u", "/home/u/.local/state/parlomo/web_services.sqlite"},
        {"/s", nullptr, "/s/parlomo/web_services.sqlite"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web::DefaultReportDbPath(c.xdg_state_home, c.home), c.expected)
            << (c.xdg_state_home ? c.xdg_state_home : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

}  // namespace
