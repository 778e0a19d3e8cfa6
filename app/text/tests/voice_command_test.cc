// Command presses: the user's commands by exact word and by expression in their two section
// orders, the question-answer request and every kind of reply.
#include "app/text/voice_command.h"

#include "app/text/wide_escape.h"
#include "platform/fakes/memory_profile_store.h"

#include <gtest/gtest.h>

#include <clocale>

namespace parlomo {
namespace {

// Every lookup reads the same settings path that the fixture writes to.
const std::string kIni = "/settings/custom.ini";

class VoiceCommandTest : public ::testing::Test {
protected:
    // Escaping and the narrow conversions depend on the C locale; with a UTF-8 locale the narrow
    // text is UTF-8, the form the expression tests pass as recognizer text.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    // Stores a command the way the settings file keeps it: EscapeWide's bytes, each widened to one
    // UTF-16 unit, form the key, and the target is the value.
    void Store(const char16_t* section, std::u16string_view word, const char16_t* target) {
        std::string escaped = EscapeWide(word);
        ASSERT_TRUE(profile_.Write(kIni, section, std::u16string(escaped.begin(), escaped.end()), target));
    }
    MemoryProfileStore profile_;
};

// The file target comes before the website one although it was written second, and "NotePad" finds
// the key "notepad" because exact lookups ignore case.
TEST_F(VoiceCommandTest, ExactLookupsGoFileWebsiteFolderAndIgnoreCase) {
    Store(u"website", u"notepad", u"https://notepad.example");
    Store(u"file", u"notepad", u"/usr/bin/gedit");
    Store(u"Folder", u"music", u"/home/me/Music");
    EXPECT_EQ(ExactCommandTargets(profile_, kIni, u"NotePad"),
              (std::vector<std::u16string>{u"/usr/bin/gedit", u"https://notepad.example"}));
    EXPECT_EQ(ExactCommandTargets(profile_, kIni, u"music"), std::vector<std::u16string>{u"/home/me/Music"});
    EXPECT_TRUE(ExactCommandTargets(profile_, kIni, u"notepad.").empty()) << "a full stop is part of the text";
    // An empty text returns before any lookup.
    EXPECT_TRUE(ExactCommandTargets(profile_, kIni, u"").empty());
}

// Expression lookups swap the first two sections, so for the same word the website target precedes
// the file one.
TEST_F(VoiceCommandTest, ExpressionLookupsGoWebsiteFileFolder) {
    Store(u"file", u"计算器", u"/usr/bin/gnome-calculator");
    Store(u"website", u"计算器", u"https://calculator.example");
    Store(u"website", u"open .*", u"https://open.example");
    Store(u"Folder", u"notes|memos", u"/home/me/Notes");
    // The non-ASCII word is stored as escapes, so the key differs from the word; only the
    // expression lookup, which undoes the escapes, finds it.
    EXPECT_TRUE(ExactCommandTargets(profile_, kIni, u"计算器").empty()) << "escaped words never match exactly";
    EXPECT_EQ(ExpressionCommandTargets(profile_, kIni, "\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8"),
              (std::vector<std::u16string>{u"https://calculator.example", u"/usr/bin/gnome-calculator"}));
    // ".*" lets the expression take any rest after "open ".
    EXPECT_EQ(ExpressionCommandTargets(profile_, kIni, "open mail"), std::vector<std::u16string>{u"https://open.example"});
    EXPECT_EQ(ExpressionCommandTargets(profile_, kIni, "memos"), std::vector<std::u16string>{u"/home/me/Notes"});
    // The expression is anchored at both ends, so the trailing full stop makes "memos." fail.
    EXPECT_TRUE(ExpressionCommandTargets(profile_, kIni, "memos.").empty());
}

// Each word is taken as an anchored expression: "my editor" fails because the alternation sits
// inside the anchors, and invalid expressions such as an unclosed group or a reversed range match
// nothing.
TEST_F(VoiceCommandTest, CommandWords) {
    struct Case {
        std::u16string word;
        std::string text;
        bool matches;
    };
    // The last word is given already escaped, as the settings file holds it, and must still match
    // the recognizer's UTF-8 text.
    const Case cases[] = {
        {u"notepad|editor", "editor", true},
        {u"notepad|editor", "my editor", false},
        {u"open .*", "open mail", true},
        {u"open .*", "reopen mail", false},
        {u"a.c", "abc", true},
        {u"notepad", "notepad.", false},
        {u"(unclosed", "(unclosed", false},  // not an expression: skipped, never a crash
        {u"[z-a]", "b", false},
        {u"\\u8ba1\\u7b97\\u5668", "\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8", true},  // as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommandWordMatches(c.word, c.text), c.matches);
    }
}

// Language index 0 asks in "en" and any other index, 24 here, asks in "cn"; the spaces and the "&"
// of the question are percent-encoded.
TEST_F(VoiceCommandTest, QuestionAndSearchAddresses) {
    EXPECT_EQ(QuestionUrl(u"http://127.0.0.1:2226", u"open mail & news", 0),
              u"http://127.0.0.1:2226/qalu/saapi.json?question=open%20mail%20%26%20news"
              u"&engineid=2be19b75f5313456c5756612c7b16e75&language=en");
    EXPECT_EQ(QuestionUrl(u"http://h", u"x", 24), u"http://h/qalu/saapi.json?question=x"
                                                  u"&engineid=2be19b75f5313456c5756612c7b16e75&language=cn");
    // The web search URL encodes its text the same way and appends ie=UTF-8.
    EXPECT_EQ(WebSearchUrl(u"https://www.google.com", u"a b"), u"https://www.google.com/search?q=a%20b&ie=UTF-8");
}

// rc must be a string, so a numeric or missing rc gives NoResult; a semantic object where a list
// belongs, a list value or a top-level list give WebSearch; a numeric value is read as its text;
// anything the reader rejects, including the over-deep nesting, gives Nothing.
TEST_F(VoiceCommandTest, QuestionReplies) {
    using K = QuestionAnswer;
    struct Case {
        std::string reply;
        QuestionAnswer::Kind kind;
        std::string target;
    };
    const Case cases[] = {
        {R"({"rc":"0","semantic":[{"pars":[{"value":"https://mail.example"}]}]})", K::Open, "https://mail.example"},
        {R"({"rc":"4"})", K::WebSearch, ""},
        {R"({"rc":5})", K::NoResult, ""},
        {R"({"answer":"x"})", K::NoResult, ""},
        {R"({"rc":"0","semantic":{"pars":[]}})", K::WebSearch, ""},
        {R"({"rc":"0","semantic":[{"pars":[{"value":7}]}]})", K::Open, "7"},
        {R"({"rc":"0","semantic":[{"pars":[{"value":[1]}]}]})", K::WebSearch, ""},
        {R"([1,2])", K::WebSearch, ""},
        {"not json", K::Nothing, ""},
        {"", K::Nothing, ""},
        {std::string(5000, '[') + "{}", K::Nothing, ""},
    };
    for (const Case& c : cases) {
        // Only the first 80 characters are traced, so the 5000-bracket reply does not flood the
        // output.
        SCOPED_TRACE(c.reply.substr(0, 80));
        QuestionAnswer answer = ReadQuestionReply(c.reply);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.target, c.target);
    }
}

// Schemes compare without regard to case and need something after "://"; paths, bare names and
// every other scheme are refused.
TEST_F(VoiceCommandTest, OnlyWebAddressesFromTheService) {
    for (const char* ok : {"https://mail.example", "http://x.example/a", "HTTPS://X.EXAMPLE"}) EXPECT_TRUE(IsWebAddress(ok)) << ok;
    for (const char* refused : {"/usr/bin/xterm", "xterm", "file:///etc/passwd", "ftp://x", "https://", "", "javascript:x"})
        EXPECT_FALSE(IsWebAddress(refused)) << refused;
}

}  // namespace
}  // namespace parlomo
