// The pieces grammar, dialog and confirmation requests add: the "%XX" text, word lists,
// the grammar and context tails of the body, the confirmation body, the issued tokens.
#include <gtest/gtest.h>

#include "outside/cloud_service/confirm_body.h"
#include "outside/cloud_service/dialog_context.h"
#include "outside/cloud_service/grammar_body.h"
#include "outside/cloud_service/issued_tokens.h"
#include "outside/cloud_service/percent_text.h"
#include "outside/cloud_service/wordlist_grammar.h"

namespace cloud {
namespace {

TEST(PercentText, EncodesAllButLettersAndDigitsAndDecodesEitherCase) {
    // Letters and digits stay as they are. The comma, space and plus become %2C, %20 and %2B, and
    // each of the three UTF-8 bytes is encoded separately in upper-case hex.
    EXPECT_EQ(PercentEncode("Hello, world 42+\xE4\xB8\xAD"), "Hello%2C%20world%2042%2B%E4%B8%AD");
    const struct {
        const char* text;
        const char* decoded;  // nullptr: refused
    } cases[] = {
        {"Hello%2C%20world", "Hello, world"},
        {"a%2cb%2Cc", "a,b,c"},
        {"a+b", "a+b"},  // a plus sign stays one
        {"%E4%b8%aD", "\xE4\xB8\xAD"},
        {"", ""},
        {"%", nullptr},
        {"a%2", nullptr},
        {"%G0", nullptr},
        {"%%41", nullptr},
    };
    // A plus sign is not read as a space. "%%41" is refused because the first "%" is followed by
    // "%4", which is not two hex digits.
    for (const auto& c : cases) {
        std::string decoded, error;
        EXPECT_EQ(PercentDecode(c.text, &decoded, &error), c.decoded != nullptr) << c.text;
        if (c.decoded != nullptr) {
            EXPECT_EQ(decoded, c.decoded) << c.text;
        } else {
            EXPECT_NE(error, "") << c.text;
        }
    }
    // Every byte survives the round trip.
    std::string all;
    // All 256 byte values are covered, including NUL and the high bytes, so encoding followed by
    // decoding must give back every one of them.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string back, error;
    ASSERT_TRUE(PercentDecode(PercentEncode(all), &back, &error)) << error;
    EXPECT_EQ(back, all);
}

TEST(WordListGrammar, LinesBecomeAlternatives) {
    std::string jsgf, error;
    // The input begins with a UTF-8 byte order mark, which must vanish. CRLF, blank lines and runs
    // of spaces or tabs must not matter, and the words come out lower-cased, one alternative per
    // non-blank line.
    ASSERT_TRUE(WordListToJsgf("\xEF\xBB\xBFOpen the door\r\n\n  call   me\ttomorrow \nit's ten-thirty\n", &jsgf, &error))
        << error;
    EXPECT_EQ(jsgf,
              "#JSGF V1.0;\ngrammar wordlist;\npublic <phrase> = open the door\n    | call me tomorrow\n"
              "    | it's ten-thirty;\n");
    // Refused inputs include a list with no words and lines holding JSGF syntax such as "|", ";",
    // "<>" or quotes. A non-ASCII letter is refused as well.
    for (const char* bad : {"", " \n\r\n", "open | close", "open;\nclose", "<rule>", "call \"me\"", "caf\xC3\xA9"}) {
        error.clear();
        EXPECT_FALSE(WordListToJsgf(bad, &jsgf, &error)) << bad;
        EXPECT_NE(error, "") << bad;
    }
    // Parentheses are refused too, and the error names the offending line, counted from 1.
    EXPECT_FALSE(WordListToJsgf("fine\nopen (the) door\n", &jsgf, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(GrammarBody, SplitsTheTailByTypeAndLength) {
    using V = GrammarBodyVerdict;
    const std::string audio = "AUDIO-BYTES";
    const std::string jsgf = "#JSGF V1.0; grammar g; public <a> = x;";
    // grammarlen counts the bytes at the end of the body that form the grammar. The word-list case
    // shows that the returned grammar is the converted JSGF, not the raw list.
    const struct {
        TaskConfig config;
        std::string body;
        V verdict;
        std::string audio, grammar;
    } cases[] = {
        {{{"grammartype", "jsgf"}, {"grammarlen", std::to_string(jsgf.size())}}, audio + jsgf, V::kSplit, audio, jsgf},
        {{{"grammartype", "wordlist"}, {"grammarlen", "8"}}, audio + "yes\nno\r\n", V::kSplit, audio,
         "#JSGF V1.0;\ngrammar wordlist;\npublic <phrase> = yes\n    | no;\n"},
        // The whole body may be grammar: the audio check refuses it later.
        {{{"grammartype", "jsgf"}, {"grammarlen", "11"}}, audio, V::kSplit, "", audio},
        {{}, audio + jsgf, V::kTypeNotSupported, "", ""},
        {{{"grammartype", "id"}, {"grammarid", "7"}}, audio, V::kTypeNotSupported, "", ""},
        {{{"grammartype", "vug"}, {"grammarlen", "3"}}, audio, V::kTypeNotSupported, "", ""},
        {{{"grammartype", "JSGF"}, {"grammarlen", "3"}}, audio, V::kTypeNotSupported, "", ""},
        {{{"grammartype", "jsgf"}}, audio, V::kLengthInvalid, "", ""},
        {{{"grammartype", "jsgf"}, {"grammarlen", "0"}}, audio, V::kLengthInvalid, "", ""},
        {{{"grammartype", "jsgf"}, {"grammarlen", "-3"}}, audio, V::kLengthInvalid, "", ""},
        {{{"grammartype", "jsgf"}, {"grammarlen", "3x"}}, audio, V::kLengthInvalid, "", ""},
        {{{"grammartype", "jsgf"}, {"grammarlen", "12"}}, audio, V::kLengthInvalid, "", ""},
        {{{"grammartype", "jsgf"}, {"grammarlen", "65537"}}, std::string(70000, 'x'), V::kLengthInvalid, "", ""},
        {{{"grammartype", "jsgf"}, {"grammarlen", "99999999999999999999"}}, audio, V::kLengthInvalid, "", ""},
        {{{"grammartype", "wordlist"}, {"grammarlen", "4"}}, audio + "a|b\n", V::kGrammarInvalid, "", ""},
    };
    // grammartype is compared case-sensitively ("JSGF" is refused), since ParseTaskConfig lowers
    // keys but not values. A grammarlen of 12 on an 11-byte body is refused. 65537 is refused even
    // with a 70000-byte body, so there is an upper bound below that.
    for (const auto& c : cases) {
        std::string_view split_audio;
        std::string grammar, error;
        // split_audio is a view into c.body, which outlives this loop iteration.
        const V verdict = SplitGrammarBody(c.config, c.body, &split_audio, &grammar, &error);
        EXPECT_EQ(verdict, c.verdict) << c.body << ": " << error;
        if (verdict == V::kSplit) {
            EXPECT_EQ(split_audio, c.audio);
            EXPECT_EQ(grammar, c.grammar);
        } else {
            EXPECT_NE(error, "") << c.body;
        }
    }
}

TEST(DialogContext, WhatItWritesItReadsAndNothingElse) {
    // The last turn has ";", "=", "%", a newline and UTF-8 bytes in what was heard. It must still
    // round-trip, so FormatContext must encode those characters.
    for (const DialogTurn& turn : {DialogTurn{1, ""}, DialogTurn{2, "please call me"},
                                   DialogTurn{kMaxTurn, "a;b=c%\n\xE4\xB8\xAD"}}) {
        DialogTurn back;
        std::string error;
        ASSERT_TRUE(ParseContext(FormatContext(turn), &back, &error)) << FormatContext(turn) << ": " << error;
        EXPECT_EQ(back.turn, turn.turn);
        EXPECT_EQ(back.heard, turn.heard);
    }
    // The heard text is percent-encoded: the space becomes %20.
    EXPECT_EQ(FormatContext({3, "call me"}), "turn=3;heard=call%20me");
    // The refused forms include a turn of 0, a turn with a leading zero, a turn with too many
    // digits, and a negative turn. Also refused: a missing or unknown field, an upper-case key, a
    // raw space or plus in the heard text, a bad escape, a leading blank, and a context of some
    // other shape.
    for (const char* bad : {"", "turn=", "turn=0;heard=", "turn=01;heard=", "turn=1234567890;heard=",
                            "turn=-1;heard=", "turn=2", "turn=2;heard", "turn=2;words=x", "Turn=2;heard=",
                            "turn=2;heard=call me", "turn=2;heard=a+b", "turn=2;heard=%2", "turn=2;heard=%ZZ",
                            " turn=2;heard=", "weather;city=Paris"}) {
        DialogTurn turn;
        std::string error;
        EXPECT_FALSE(ParseContext(bad, &turn, &error)) << bad;
        EXPECT_NE(error, "") << bad;
    }
}

TEST(DialogContext, BodySplitsByContextLength) {
    using V = DialogBodyVerdict;
    const std::string audio = "AUDIO-BYTES";
    // The context is 26 bytes, appended after the 11-byte audio, and context_len must give its
    // exact size for the split to find it.
    const std::string context = FormatContext({4, "good morning"});
    const struct {
        TaskConfig config;
        std::string body;
        V verdict;
        uint64_t previous_turn;
    } cases[] = {
        {{}, audio, V::kSplit, 0},
        {{{"context_len", "0"}}, audio, V::kSplit, 0},
        {{{"context_len", std::to_string(context.size())}}, audio + context, V::kSplit, 4},
        {{{"context_len", "x"}}, audio, V::kLengthInvalid, 0},
        {{{"context_len", "-1"}}, audio, V::kLengthInvalid, 0},
        {{{"context_len", "12"}}, audio, V::kLengthInvalid, 0},
        {{{"context_len", "16385"}}, std::string(20000, 'x'), V::kLengthInvalid, 0},
        {{{"context_len", "5"}}, audio, V::kContextInvalid, 0},
        {{{"context_len", std::to_string(context.size() - 1)}}, audio + context, V::kContextInvalid, 0},
        {{{"context_len", "22"}}, audio + "turn=999999999;heard=x", V::kContextInvalid, 0},
    };
    for (const auto& c : cases) {
        std::string_view split_audio;
        // Starts stale so that each successful split must overwrite it. With no context
        // (context_len absent or 0), it must become turn 0 with nothing heard.
        DialogTurn previous{77, "stale"};
        std::string error;
        const V verdict = SplitDialogBody(c.config, c.body, &split_audio, &previous, &error);
        EXPECT_EQ(verdict, c.verdict) << c.body << ": " << error;
        // Cases: a length of 12 is longer than the 11-byte body, and 16385 is refused even when
        // the body is long enough. A length of 5 takes "BYTES" as context, and a length one short
        // loses the context's leading "t"; both fail to parse. "turn=999999999;heard=x" is exactly
        // 22 bytes and parses in shape, but its turn is refused.
        if (verdict != V::kSplit) {
            EXPECT_NE(error, "") << c.body;
            continue;
        }
        EXPECT_EQ(split_audio, audio);
        EXPECT_EQ(previous.turn, c.previous_turn);
        EXPECT_EQ(previous.heard, c.previous_turn ? "good morning" : "");
    }
}

TEST(ConfirmBody, TwoEncodedFieldsExactlyOnce) {
    // The two fields may come in either order, each exactly once. Their names are case-sensitive,
    // and empty values are allowed. A plus stays a plus. A trailing "&", an extra field, or a
    // field without "=" is refused.
    const struct {
        const char* body;
        const char* token;  // nullptr: refused
        const char* text;
    } cases[] = {
        {"Result_Token=5c0e91d2%2D17&confirm_text=hello%2C%20world", "5c0e91d2-17", "hello, world"},
        {"confirm_text=a%2cb&Result_Token=t1", "t1", "a,b"},
        {"Result_Token=t1&confirm_text=", "t1", ""},
        {"Result_Token=&confirm_text=x", "", "x"},
        {"Result_Token=t1&confirm_text=1+1", "t1", "1+1"},
        {"Result_Token=t%3D1&confirm_text=%26", "t=1", "&"},
        {"", nullptr, nullptr},
        {"Result_Token=t1", nullptr, nullptr},
        {"confirm_text=x", nullptr, nullptr},
        {"Result_Token=t1&confirm_text=x&", nullptr, nullptr},
        {"Result_Token=t1&confirm_text=x&extra=1", nullptr, nullptr},
        {"Result_Token=t1&Result_Token=t2&confirm_text=x", nullptr, nullptr},
        {"result_token=t1&confirm_text=x", nullptr, nullptr},
        {"ResultToken=t1&confirm_text=x", nullptr, nullptr},
        {"Result_Token=t1&confirm_text=%E", nullptr, nullptr},
        {"Result_Token&confirm_text=x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ConfirmBody parsed;
        std::string error;
        EXPECT_EQ(ParseConfirmBody(c.body, &parsed, &error), c.token != nullptr) << c.body << ": " << error;
        if (c.token != nullptr) {
            EXPECT_EQ(parsed.token, c.token) << c.body;
            EXPECT_EQ(parsed.text, c.text) << c.body;
        } else {
            EXPECT_NE(error, "") << c.body;
        }
    }
}

TEST(IssuedTokens, KeepsTheLatestWithinItsCapacity) {
    // With a capacity of 3, adding a fourth token drops the oldest one, "t1". Matching is exact:
    // neither the empty string nor a prefix such as "t" counts as issued.
    IssuedTokens tokens(3);
    for (const char* token : {"t1", "t2", "t3", "t4"}) tokens.Add(token);
    EXPECT_FALSE(tokens.Issued("t1"));
    for (const char* token : {"t2", "t3", "t4"}) EXPECT_TRUE(tokens.Issued(token)) << token;
    EXPECT_FALSE(tokens.Issued(""));
    EXPECT_FALSE(tokens.Issued("t"));
    IssuedTokens many;
    // The default capacity is kTokensKept. After kTokensKept + 1 tokens, only the first one,
    // token-0, has been dropped.
    for (size_t i = 0; i <= kTokensKept; ++i) many.Add("token-" + std::to_string(i));
    EXPECT_FALSE(many.Issued("token-0"));
    EXPECT_TRUE(many.Issued("token-1"));
    EXPECT_TRUE(many.Issued("token-" + std::to_string(kTokensKept)));
}

}  // namespace
}  // namespace cloud
