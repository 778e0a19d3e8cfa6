/*
 * Checks the protocol's text commands: that ParseCommand accepts each form and fills kind, token
 * and language; that it refuses malformed input with a specific reason; that IsWholeCommand never
 * treats a cut-short command as whole; and that DescribeBytes escapes and truncates for the log.
 */
#include "outside/speech_service/command.h"

#include <gtest/gtest.h>

#include "outside/speech_service/language_codes.h"

namespace speech {
namespace {

TEST(ParseCommand, AcceptsTheProtocolsCommands) {
    struct Case {
        std::string text;
        CommandKind kind;
        std::string token, language;
    };
    // The tokens stay strings, so twenty digits with leading zeros come back unchanged.
    const Case cases[] = {
        {"start|en_US", CommandKind::kStart, "", "en_US"},
        {"start|cmn_Hans_CN", CommandKind::kStart, "", "cmn_Hans_CN"},
        {"stop|1712345678|en_US", CommandKind::kStop, "1712345678", "en_US"},
        {"stop|0|cmn_Hant_TW", CommandKind::kStop, "0", "cmn_Hant_TW"},
        {"stop|00000000000000000001|af_ZA", CommandKind::kStop, "00000000000000000001", "af_ZA"},
        {"stop_quick", CommandKind::kStopQuick, "", ""},
        {"fil_PH", CommandKind::kSetLanguage, "", "fil_PH"},
        {"yue_Hant_HK", CommandKind::kSetLanguage, "", "yue_Hant_HK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Command> command = ParseCommand(c.text);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->token, c.token);
        EXPECT_EQ(command->language, c.language);
    }
}

TEST(ParseCommand, RefusesEverythingElseWithAReason) {
    struct Case {
        std::string text;
        std::string why;
    };
    // Language codes are case-sensitive and are not trimmed, so a trailing space or newline gives
    // "unknown language code". A stop with only two fields lacks its language, and a sign or a
    // 21-digit token is refused as a token.
    const Case cases[] = {
        {"", "empty command"},
        {"start|", "missing language code"},
        {"start|en_us", "unknown language code"},
        {"start|en_US ", "unknown language code"},
        {"start|en_US\n", "unknown language code"},
        {"stop", "unknown command"},
        {"stop|", "stop without language code"},
        {"stop|123", "stop without language code"},
        {"stop||en_US", "token is not 1 to 20 digits"},
        {"stop|-1|en_US", "token is not 1 to 20 digits"},
        {"stop|+1|en_US", "token is not 1 to 20 digits"},
        {"stop|123456789012345678901|en_US", "token is not 1 to 20 digits"},
        {"stop|1|en_US|", "unknown language code"},
        {"stop|1|", "missing language code"},
        {"stop_quick ", "unknown command"},
        {"Stop_quick", "unknown command"},
        {"hello", "unknown command"},
        {std::string("en_US\0", 6), "unknown command"},
        {"\xff\xfe", "unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DescribeBytes(c.text));
        std::string why;
        EXPECT_FALSE(ParseCommand(c.text, &why).has_value());
        EXPECT_EQ(why, c.why);
    }
}

TEST(IsWholeCommand, NoWholeCommandIsThePrefixOfAnother) {
    // The reader stops at the first whole command; were one the prefix of another, the
    // longer one would be cut short.
    std::vector<std::string> commands = {"stop_quick"};
    for (std::string_view code : LanguageCodes()) {
        commands.push_back(std::string(code));
        commands.push_back("start|" + std::string(code));
        commands.push_back("stop|1|" + std::string(code));
    }
    // The count pins the size of the language table, so the loop cannot pass without checking
    // anything if the list comes back empty.
    ASSERT_EQ(LanguageCodes().size(), 119u);
    for (const std::string& command : commands) {
        ASSERT_TRUE(IsWholeCommand(command)) << command;
        // Every proper prefix, from length 1 up to one byte short, must be judged incomplete.
        for (size_t length = 1; length < command.size(); ++length)
            EXPECT_FALSE(IsWholeCommand(command.substr(0, length))) << command << " cut to " << length;
    }
}

TEST(DescribeBytes, KeepsLogLinesPrintableAndShort) {
    EXPECT_EQ(DescribeBytes("start|en_US"), "start|en_US");
    // Bytes outside the printable range and the backslash itself become \xHH, so an escaped log
    // line cannot be confused with raw text.
    EXPECT_EQ(DescribeBytes(std::string("a\0\n\\\xff", 5)), "a\\x00\\x0a\\x5c\\xff");
    // With a limit of 4, only the first 4 bytes are kept, followed by "...".
    EXPECT_EQ(DescribeBytes(std::string(100, 'x'), 4), "xxxx...");
}

}  // namespace
}  // namespace speech
