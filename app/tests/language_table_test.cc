// The 119 recognition languages and what each index routes to.
#include "app/recognition/language_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace parlomo {
namespace {

TEST(LanguageTableTest, HoldsTheCodesByIndex) {
    std::set<std::u16string_view> seen;
    for (int i = 0; i < kLanguageCount; ++i) {
        std::u16string_view code = LanguageCode(i);
        ASSERT_FALSE(code.empty()) << "index " << i;
        EXPECT_LE(code.size(), 11u) << "index " << i;
        for (char16_t c : code) EXPECT_LT(c, 0x80) << "index " << i << " is not ASCII";
        EXPECT_TRUE(seen.insert(code).second) << "index " << i << " repeats a code";
        EXPECT_EQ(LanguageIndexOfCode(code), i);
    }
    EXPECT_EQ(kLanguageCount, 119);
    struct Case {
        int index;
        std::u16string_view code;
    };
    const Case cases[] = {
        {0, u"af_ZA"},         {12, u"en_AU"},       {24, u"en_US"},       {45, u"eu_ES"},
        {46, u"fil_PH"},       {95, u"ar_IL"},       {109, u"ar_EG"},      {113, u"ko_KR"},
        {114, u"cmn_Hant_TW"}, {115, u"yue_Hant_HK"}, {116, u"ja_JP"},      {117, u"cmn_Hans_HK"},
        {118, u"cmn_Hans_CN"}, {-1, u""},            {119, u""},           {1000000, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageCode(c.index), c.code) << "index " << c.index;
    EXPECT_EQ(LanguageIndexOfCode(u"xx_XX"), -1);
    EXPECT_EQ(LanguageIndexOfCode(u""), -1);
    EXPECT_EQ(LanguageIndexOfCode(u"en_us"), -1) << "codes compare exactly";
}

TEST(LanguageTableTest, TranslateSourceForEveryIndex) {
    // Expected source per index, written out from the routing table; 29 = not translatable.
    int expected[kLanguageCount];
    for (int& e : expected) e = kNoTranslateSource;
    for (int i = 12; i <= 24; ++i) expected[i] = 0;
    for (int i = 25; i <= 44; ++i) expected[i] = 7;
    for (int i = 95; i <= 109; ++i) expected[i] = 9;
    const std::pair<int, int> single[] = {
        {117, 1}, {118, 1}, {115, 2}, {114, 26}, {116, 3}, {113, 6}, {69, 11}, {70, 11}, {47, 4},  {48, 4},
        {11, 12}, {55, 13}, {91, 10}, {112, 8},  {0, 15},  {65, 15}, {9, 21},  {10, 19}, {62, 25}, {68, 16},
        {71, 22}, {74, 23}, {78, 20}, {79, 24},  {85, 27}, {89, 14}, {90, 17},
    };
    for (auto [index, source] : single) expected[index] = source;
    for (int i = 0; i < kLanguageCount; ++i) EXPECT_EQ(TranslateSourceOf(i), expected[i]) << "index " << i;
    // The worked cases, and indexes outside the table.
    EXPECT_EQ(TranslateSourceOf(45), 29);  // eu_ES
    EXPECT_EQ(TranslateSourceOf(-1), 29);
    EXPECT_EQ(TranslateSourceOf(119), 29);
}

TEST(LanguageTableTest, CapabilityKeyByIndex) {
    const std::pair<int, const char*> cases[] = {
        {7, "asr.cloud.freetalk.uyghur"}, {8, "asr.cloud.freetalk.taiwan"}, {9, "asr.cloud.freetalk.kazak"},
        {0, "asr.cloud.freetalk.uyghur"}, {118, "asr.cloud.freetalk.uyghur"}, {-3, "asr.cloud.freetalk.uyghur"},
    };
    for (auto [index, key] : cases) EXPECT_STREQ(CapabilityKeyFor(index), key) << "index " << index;
}

}  // namespace
}  // namespace parlomo
