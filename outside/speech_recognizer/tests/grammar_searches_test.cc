/*
 * Checks that GrammarSearches keeps at most its capacity of entries in order of recent use. Find
 * refreshes an entry, and Keep returns the name it pushed out, or an empty string when nothing had
 * to go.
 */
#include "outside/speech_recognizer/grammar_searches.h"

#include <gtest/gtest.h>

namespace speech {
namespace {

TEST(GrammarSearches, KeepsTheMostRecentlyUsedWithinItsCapacity) {
    GrammarSearches searches(2);
    EXPECT_EQ(searches.Find("a"), "");
    const std::string a = searches.NewName(), b = searches.NewName(), c = searches.NewName();
    EXPECT_NE(a, b);
    EXPECT_EQ(searches.Keep("a", a), "");
    EXPECT_EQ(searches.Keep("b", b), "");
    EXPECT_EQ(searches.Find("a"), a);  // a is now the most recent: b goes first
    EXPECT_EQ(searches.Keep("c", c), b);
    EXPECT_EQ(searches.Find("b"), "");
    EXPECT_EQ(searches.Find("a"), a);
    EXPECT_EQ(searches.Find("c"), c);
    EXPECT_EQ(searches.size(), 2u);
}

}  // namespace
}  // namespace speech
