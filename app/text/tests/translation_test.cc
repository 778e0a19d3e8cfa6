// Translation: the language table, the signature, the request URL and what a reply yields,
// including replies of shapes nobody should send.
#include "app/text/md5_hex.h"
#include "app/text/service_addresses.h"
#include "app/text/translation_language.h"
#include "app/text/translation_request.h"
#include "platform/fakes/memory_profile_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace parlomo {
namespace {

// Each listed index must give the same code, name and target button, and that button must lead
// back to the same index, so the table and the reverse lookup are checked against each other.
TEST(TranslationTest, LanguageTable) {
    struct Case {
        int index;
        std::u16string_view code, name, button;
    };
    const Case cases[] = {
        {0, u"en", u"English", u"SecondEnglish"},    {1, u"zh", u"Chinese", u"SecondChinese"},
        {2, u"yue", u"Cantonese", u"SecondYue"},     {5, u"wyw", u"Classical Chinese", u"SecondWyw"},
        {7, u"spa", u"Spanish", u"SecondSpa"},       {18, u"est", u"Estonia", u"SecondEst"},
        {26, u"cht", u"traditional Chinese", u"SecondCht"}, {27, u"vie", u"Vietnamese", u"SecondVie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const TranslationLanguage* language = TranslationLanguageAt(c.index);
        ASSERT_NE(language, nullptr);
        EXPECT_EQ(language->code, c.code);
        EXPECT_EQ(language->name, c.name);
        EXPECT_EQ(language->target_button, c.button);
        EXPECT_EQ(TranslationIndexOfTargetButton(c.button), c.index);
    }
    // 28 is the first index past the table, so the upper bound is checked exactly; every index
    // outside the table also falls back to the "zh" code.
    for (int outside : {-1, 28, 29, 1000}) {
        EXPECT_EQ(TranslationLanguageAt(outside), nullptr);
        EXPECT_EQ(TranslationCode(outside), u"zh") << outside;
    }
    // Source buttons are not in the table, so their names give -1 rather than a language.
    EXPECT_EQ(TranslationIndexOfTargetButton(u"FirstEnglish"), -1);
}

// Both expectations are the well-known MD5 digests of these inputs, written as lower-case hex.
TEST(TranslationTest, Md5Hex) {
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

// The text holds a space, "&" and a non-ASCII letter, so the query must percent-encode each of
// them (%20, %26 and two %-bytes) while the signature hashes the bytes unchanged.
TEST(TranslationTest, RequestUrl) {
    // The signature covers the raw UTF-8 text; the query carries its URL form.
    std::string sign = Md5Hex(std::string("58272785326917170") + "a b&c \xc3\xa9" + "1873204519" +
                              "Lr7TbW2qYd4NxE9sKa3P");
    // The base has no trailing slash and the path is appended directly; the order of the query
    // members is fixed.
    std::u16string expected = u"http://127.0.0.1:2226/api/trans/vip/translate?q=a%20b%26c%20%c3%a9&from=en&to=spa"
                              u"&appid=58272785326917170&salt=1873204519&sign=";
    // The signature is ASCII hex, so widening it byte by byte gives its UTF-16 form.
    expected += std::u16string(sign.begin(), sign.end());
    EXPECT_EQ(TranslationUrl(u"http://127.0.0.1:2226", u"a b&c é", u"en", u"spa"), expected);
}

// An empty translation means a well-formed reply with a member missing, as the service's error
// replies are; nullopt means the reply is not JSON or a value on the path has another type.
TEST(TranslationTest, WhatARepliesYields) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::u16string> translation;
    };
    // The comment case shows that the reply reader accepts comments; the 5000 brackets go deeper
    // than the reader's nesting limit and must fail as not JSON.
    const Case cases[] = {
        {"translation", R"({"from":"en","to":"spa","trans_result":[{"src":"hello","dst":"hola"}]})", u"hola"},
        {"utf-8 text", "{\"trans_result\":[{\"dst\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}]}", u"你好"},
        {"comments allowed", "// c\n{\"trans_result\":[{\"dst\":\"x\"}]}", u"x"},
        {"error reply", R"({"error_code":"54001","error_msg":"Invalid Sign"})", u""},
        {"empty list", R"({"trans_result":[]})", u""},
        {"no dst", R"({"trans_result":[{"src":"a"}]})", u""},
        {"not json", "<html>busy</html>", std::nullopt},
        {"empty reply", "", std::nullopt},
        {"top level a list", R"([1,2])", std::nullopt},
        {"trans_result a text", R"({"trans_result":"x"})", std::nullopt},
        {"element a number", R"({"trans_result":[5]})", std::nullopt},
        {"dst a number", R"({"trans_result":[{"dst":5}]})", std::nullopt},
        {"cut", R"({"trans_result":[{"dst":"ho)", std::nullopt},
        {"nested deeper than the reader goes", std::string(5000, '[') + "{}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranslationFromReply(c.reply), c.translation);
    }
}

// With nothing stored, each service uses its built-in address; the translation and question
// services share the local one.
TEST(TranslationTest, ServiceAddressesComeFromTheSettings) {
    MemoryProfileStore profile;
    const std::string ini = "/settings/custom.ini";
    EXPECT_EQ(ServiceBaseUrl(profile, ini, WebService::Translation), u"http://127.0.0.1:2226");
    EXPECT_EQ(ServiceBaseUrl(profile, ini, WebService::Search), u"https://www.google.com");
    // The stored address ends in a slash, which ServiceBaseUrl drops, so appended paths do not get
    // a double slash.
    ASSERT_TRUE(profile.Write(ini, u"services", u"translation", u"https://translate.example.org/"));
    EXPECT_EQ(ServiceBaseUrl(profile, ini, WebService::Translation), u"https://translate.example.org");
    // Setting the translation address leaves the question service on its default.
    EXPECT_EQ(ServiceBaseUrl(profile, ini, WebService::Questions), u"http://127.0.0.1:2226");
}

}  // namespace
}  // namespace parlomo
