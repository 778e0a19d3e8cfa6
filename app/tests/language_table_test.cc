// The 119 recognition languages and what each index routes to.
#include "app/recognition/language_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace parlomo {
namespace {

// Each code is checked both ways, index to code and code back to index, so a duplicate code or a
// shifted entry shows up at its own index.
TEST(LanguageTableTest, HoldsTheCodesByIndex) {
    // Every code by its index, as the service and the menu know them: a typo in any one of
    // them sends the service a language it does not know.
    const std::u16string_view expected[] = {
        u"af_ZA", u"am_ET", u"hy_AM", u"az_AZ", u"id_ID", u"ms_MY", u"bn_BD", u"bn_IN", u"ca_ES",
        u"cs_CZ", u"da_DK", u"de_DE", u"en_AU", u"en_CA", u"en_GH", u"en_GB", u"en_IN", u"en_IE",
        u"en_KE", u"en_NZ", u"en_NG", u"en_PH", u"en_ZA", u"en_TZ", u"en_US", u"es_AR", u"es_BO",
        u"es_CL", u"es_CO", u"es_CR", u"es_EC", u"es_SV", u"es_ES", u"es_US", u"es_GT", u"es_HN",
        u"es_MX", u"es_NI", u"es_PA", u"es_PY", u"es_PE", u"es_PR", u"es_DO", u"es_UY", u"es_VE",
        u"eu_ES", u"fil_PH", u"fr_CA", u"fr_FR", u"gl_ES", u"ka_GE", u"gu_IN", u"hr_HR", u"zu_ZA",
        u"is_IS", u"it_IT", u"jv_ID", u"kn_IN", u"km_KH", u"lo_LA", u"lv_LV", u"lt_LT", u"hu_HU",
        u"ml_IN", u"mr_IN", u"nl_NL", u"ne_NP", u"nb_NO", u"pl_PL", u"pt_BR", u"pt_PT", u"ro_RO",
        u"si_LK", u"sk_SK", u"sl_SI", u"su_ID", u"sw_TZ", u"sw_KE", u"fi_FI", u"sv_SE", u"ta_IN",
        u"ta_SG", u"ta_LK", u"ta_MY", u"te_IN", u"vi_VN", u"tr_TR", u"ur_PK", u"ur_IN", u"el_GR",
        u"bg_BG", u"ru_RU", u"sr_RS", u"uk_UA", u"he_IL", u"ar_IL", u"ar_JO", u"ar_AE", u"ar_BH",
        u"ar_DZ", u"ar_SA", u"ar_IQ", u"ar_KW", u"ar_MA", u"ar_TN", u"ar_OM", u"ar_PS", u"ar_QA",
        u"ar_LB", u"ar_EG", u"fa_IR", u"hi_IN", u"th_TH", u"ko_KR", u"cmn_Hant_TW", u"yue_Hant_HK",
        u"ja_JP", u"cmn_Hans_HK", u"cmn_Hans_CN",
    };
    // The assertion stops the test before the loop if the list and kLanguageCount differ in
    // length, so expected is never read past its end.
    ASSERT_EQ(std::size(expected), size_t(kLanguageCount));
    for (int i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(LanguageCode(i), expected[i]) << "index " << i;
        EXPECT_EQ(LanguageIndexOfCode(expected[i]), i) << "code of index " << i;
    }
    // The valid indexes run from 0 to 118, so 119 is the first one past the end; every index
    // outside that range gives an empty code.
    for (int outside : {-1, 119, 1000000}) EXPECT_EQ(LanguageCode(outside), u"") << "index " << outside;
    EXPECT_EQ(LanguageIndexOfCode(u"xx_XX"), -1);
    EXPECT_EQ(LanguageIndexOfCode(u""), -1);
    // Lookup is case-sensitive: lowercase "en_us" matches no entry in the table.
    EXPECT_EQ(LanguageIndexOfCode(u"en_us"), -1) << "codes compare exactly";
}

// Every entry starts at kNoTranslateSource; the ranges and single pairs then overwrite it. For
// example, index 24 (en_US) falls in 12..24 and expects 0, and index 118 (cmn_Hans_CN) expects 1
// from the pairs.
TEST(LanguageTableTest, TranslateSourceForEveryIndex) {
    // Expected source per index, written out from the routing table; 29 = not translatable.
    int expected[kLanguageCount];
    for (int& e : expected) e = kNoTranslateSource;
    // The three ranges cover every en_ code (12 to 24), every es_ code (25 to 44) and every ar_
    // code (95 to 109).
    for (int i = 12; i <= 24; ++i) expected[i] = 0;
    for (int i = 25; i <= 44; ++i) expected[i] = 7;
    for (int i = 95; i <= 109; ++i) expected[i] = 9;
    const std::pair<int, int> single[] = {
        {117, 1}, {118, 1}, {115, 2}, {114, 26}, {116, 3}, {113, 6}, {69, 11}, {70, 11}, {47, 4},  {48, 4},
        {11, 12}, {55, 13}, {91, 10}, {112, 8},  {0, 15},  {65, 15}, {9, 21},  {10, 19}, {62, 25}, {68, 16},
        {71, 22}, {74, 23}, {78, 20}, {79, 24},  {85, 27}, {89, 14}, {90, 17},
    };
    // No index in the pairs falls inside the three ranges, so the order of filling does not change
    // the result.
    for (auto [index, source] : single) expected[index] = source;
    for (int i = 0; i < kLanguageCount; ++i) EXPECT_EQ(TranslateSourceOf(i), expected[i]) << "index " << i;
    // The worked cases, and indexes outside the table.
    EXPECT_EQ(TranslateSourceOf(45), 29);  // eu_ES
    // Indexes outside the table get the same value as the untranslatable ones, given here as the
    // literal 29.
    EXPECT_EQ(TranslateSourceOf(-1), 29);
    EXPECT_EQ(TranslateSourceOf(119), 29);
}

TEST(LanguageTableTest, CapabilityKeyByIndex) {
    const std::pair<int, const char*> cases[] = {
        {7, "asr.cloud.freetalk.uyghur"}, {8, "asr.cloud.freetalk.taiwan"}, {9, "asr.cloud.freetalk.kazak"},
        {0, "asr.cloud.freetalk.uyghur"}, {118, "asr.cloud.freetalk.uyghur"}, {-3, "asr.cloud.freetalk.uyghur"},
    };
    // Of the indexes checked, only 8 and 9 get their own keys; 7, 0, 118 and -3, which is out of
    // range, all share one key.
    for (auto [index, key] : cases) EXPECT_STREQ(CapabilityKeyFor(index), key) << "index " << index;
}

TEST(LanguageTableTest, MscSessionParametersByIndex) {
    // Each string whole, as the msc session receives it; the accent is the only part that
    // differs between 1 and 6, and English is entry 0.
    auto entry = [](const std::string& language, const std::string& accent) {
        // Only the language and accent fields change; the rest of the string is the same for every
        // entry and must match byte for byte.
        return "sub = iat, domain = iat, language = " + language + ", accent = " + accent +
               ", sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000";
    };
    // Indexes 0 to 6 each have their own string; 7, 9, 118, -1 and 1000 all get entry 0's string.
    const std::pair<int, std::string> cases[] = {
        {0, entry("en_us", "mandarin")},  {1, entry("zh_cn", "mandarin")},     {2, entry("zh_cn", "cantonese")},
        {3, entry("zh_cn", "lmz")},       {4, entry("zh_cn", "shanghainese")}, {5, entry("zh_cn", "minnanese")},
        {6, entry("zh_cn", "wuhanese")},  {7, entry("en_us", "mandarin")},     {9, entry("en_us", "mandarin")},
        {118, entry("en_us", "mandarin")}, {-1, entry("en_us", "mandarin")},   {1000, entry("en_us", "mandarin")},
    };
    // The result is converted to std::string, so the whole text is compared rather than a pointer.
    for (const auto& [index, parameters] : cases)
        EXPECT_EQ(std::string(MscSessionParametersFor(index)), parameters) << "index " << index;
}

}  // namespace
}  // namespace parlomo
