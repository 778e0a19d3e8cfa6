/*
 * Runs CheckJsgfOutline over a table of grammar texts. Each text is paired with nullptr when it
 * must be accepted, or with a fragment that the error must contain. The cases cover the header,
 * the grammar name, rule statements, imports, unclosed quotes, tags and comments, and a NUL byte.
 */
#include "outside/speech_recognizer/jsgf_outline.h"

#include <gtest/gtest.h>

namespace speech {
namespace {

TEST(JsgfOutline, HeaderNameAndRulesOnly) {
    const std::string kHead = "#JSGF V1.0;\ngrammar g;\n";
    // A case must be accepted exactly when its cause is null. Causes are matched as substrings, so
    // a case quotes only the stable part of a message.
    const struct {
        std::string text;
        const char* cause;  // nullptr: accepted
    } cases[] = {
        {kHead + "public <a> = open the door;", nullptr},
        {"\xEF\xBB\xBF  " + kHead + "public <a> = x;\n<b> = y | z;\n", nullptr},
        {"#JSGF V1.0 UTF-8 en;\ngrammar a.b.c;\npublic<a> = x;", nullptr},
        // Separators inside quotes, tags and comments do not end a statement.
        {kHead + "// a; comment\n/* another; one */ public <a> = \"a;b\" {tag;\\}} x /2.0/ y;", nullptr},
        {"", "empty"},
        {"  \n", "empty"},
        {"please call me tomorrow", "text after the last"},
        {"please call me;", "does not begin with a #JSGF header"},
        {"#JSGF V1.0;", "no rules"},
        {"#JSGF V1.0; public <a> = x;", "not followed by the grammar's name"},
        {"#JSGF V1.0; grammars g; public <a> = x;", "not followed by the grammar's name"},
        {kHead, "no rules"},
        {kHead + "import <other.rule>; public <a> = x;", "imports other grammars"},
        {kHead + "import<other.*>; public <a> = x;", "imports other grammars"},
        {kHead + "public <a> = x; junk;", "statement 4 is not a rule: \"junk\""},
        {kHead + "public <a> = x;;", "statement 4 is not a rule"},
        {kHead + "publicity <a> = x;", "statement 3 is not a rule"},
        {kHead + "public <a> = x; junk", "text after the last \";\": \"junk\""},
        {kHead + "public <a> = \"open;", "quoted token that does not end"},
        {kHead + "public <a> = {tag;", "tag that does not end"},
        {kHead + "public <a> = x; /* open", "comment that does not end"},
        {kHead + std::string("public <a> = x\0y;", 17), "NUL byte"},
    };
    for (const auto& c : cases) {
        std::string error;
        const bool accepted = CheckJsgfOutline(c.text, &error);
        EXPECT_EQ(accepted, c.cause == nullptr) << c.text << ": " << error;
        if (c.cause != nullptr) {
            EXPECT_NE(error.find(c.cause), std::string::npos) << c.text << ": " << error;
        }
    }
}

}  // namespace
}  // namespace speech
