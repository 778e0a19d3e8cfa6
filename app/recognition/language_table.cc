/*
 * Maps recognition language indexes to their codes and back, and to what other parts need per
 * index: a translation source, an SDK capability key and an msc session-parameter string. Every
 * lookup is a constant table or a fixed chain of tests, so the results do not change at run time.
 */
#include "app/recognition/language_table.h"

#include <array>

namespace parlomo {
namespace {

// Index -> code. The code is also the name of the language's button in "res/LanMenu.xml"
// and the text the local speech service receives.
constexpr std::array<std::u16string_view, kLanguageCount> kLanguageCodes = {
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

// The msc dictation sessions: English, then Mandarin and six of its accents. Only the first
// seven language indexes have their own; the results come back in GB2312 as asked here.
constexpr std::array<const char*, kMscSessionParameterCount> kMscSessionParameters = {
    "sub = iat, domain = iat, language = en_us, accent = mandarin, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
    "sub = iat, domain = iat, language = zh_cn, accent = mandarin, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
    "sub = iat, domain = iat, language = zh_cn, accent = cantonese, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
    "sub = iat, domain = iat, language = zh_cn, accent = lmz, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
    "sub = iat, domain = iat, language = zh_cn, accent = shanghainese, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
    "sub = iat, domain = iat, language = zh_cn, accent = minnanese, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
    "sub = iat, domain = iat, language = zh_cn, accent = wuhanese, sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000",
};

}  // namespace

// Bounds are checked before the array is read; for example -1 or 119 gives an empty view, and 24
// gives "en_US".
std::u16string_view LanguageCode(int index) {
    if (index < 0 || index >= kLanguageCount) return {};
    return kLanguageCodes[static_cast<size_t>(index)];
}

// A linear search with exact, case-sensitive comparison: "en_US" gives 24, "en_us" gives -1.
int LanguageIndexOfCode(std::u16string_view code) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguageCodes[static_cast<size_t>(i)] == code) return i;
    return -1;
}

// Index ranges and single indexes map to fixed source numbers; for instance 24 (en_US) falls in
// 12..24 and gives 0, 9 (cs_CZ) gives 21, and 1 (am_ET), which no test names, gives
// kNoTranslateSource, as does any index outside 0..118.
int TranslateSourceOf(int index) {
    auto in = [index](int lo, int hi) { return index >= lo && index <= hi; };
    // Tested in this order; the first match wins.
    if (in(12, 24)) return 0;          // English variants
    if (in(117, 118)) return 1;        // Mandarin, simplified
    if (index == 115) return 2;        // Cantonese
    if (index == 114) return 26;       // Mandarin, traditional
    if (index == 116) return 3;        // Japanese
    if (index == 113) return 6;        // Korean
    if (in(69, 70)) return 11;         // Portuguese
    if (in(47, 48)) return 4;          // French
    if (in(25, 44)) return 7;          // Spanish variants
    if (index == 11) return 12;        // German
    if (index == 55) return 13;        // Italian
    if (index == 91) return 10;        // Russian
    if (index == 112) return 8;        // Thai
    // Arabic 95..109 runs from ar_IL to ar_EG; he_IL at 94 and fa_IR at 110 fall outside it and
    // get no source.
    if (in(95, 109)) return 9;         // Arabic variants
    if (index == 0 || index == 65) return 15;  // Afrikaans, Dutch
    // From here on each test names one index: 9 is cs_CZ, 10 da_DK, 62 hu_HU, 68 pl_PL, 71 ro_RO,
    // 74 sl_SI, 78 fi_FI, 79 sv_SE, 85 vi_VN, 89 el_GR and 90 bg_BG in the code table.
    if (index == 9) return 21;
    if (index == 10) return 19;
    if (index == 62) return 25;
    if (index == 68) return 16;
    if (index == 71) return 22;
    if (index == 74) return 23;
    if (index == 78) return 20;
    if (index == 79) return 24;
    if (index == 85) return 27;
    if (index == 89) return 14;
    if (index == 90) return 17;
    return kNoTranslateSource;
}

// Only indexes 8 and 9 have keys of their own; every other index, negative or past the table
// included, gets the third key.
const char* CapabilityKeyFor(int index) {
    switch (index) {
    case 8: return "asr.cloud.freetalk.taiwan";
    case 9: return "asr.cloud.freetalk.kazak";
    default: return "asr.cloud.freetalk.uyghur";
    }
}

// An index outside 0..6 is replaced by 0 rather than rejected, so for example 24 (en_US) gets the
// first string, and the result is never null.
const char* MscSessionParametersFor(int index) {
    if (index < 0 || index >= kMscSessionParameterCount) index = 0;
    return kMscSessionParameters[static_cast<size_t>(index)];
}

}  // namespace parlomo
