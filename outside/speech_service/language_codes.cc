/*
 * Holds the fixed list of language codes the program offers and answers two questions about it:
 * the whole list in order, and whether a given code is on it. Both read one constant array, so
 * nothing changes after start-up.
 */
#include "outside/speech_service/language_codes.h"

#include <algorithm>
#include <array>

namespace speech {
namespace {

// The order here is the order LanguageCodes hands out; the declared count must agree with the
// entries listed.
constexpr std::array<std::string_view, 119> kLanguageCodes = {
    "af_ZA", "am_ET", "hy_AM", "az_AZ", "id_ID", "ms_MY", "bn_BD", "bn_IN", "ca_ES", "cs_CZ",
    "da_DK", "de_DE", "en_AU", "en_CA", "en_GH", "en_GB", "en_IN", "en_IE", "en_KE", "en_NZ",
    "en_NG", "en_PH", "en_ZA", "en_TZ", "en_US", "es_AR", "es_BO", "es_CL", "es_CO", "es_CR",
    "es_EC", "es_SV", "es_ES", "es_US", "es_GT", "es_HN", "es_MX", "es_NI", "es_PA", "es_PY",
    "es_PE", "es_PR", "es_DO", "es_UY", "es_VE", "eu_ES", "fil_PH", "fr_CA", "fr_FR", "gl_ES",
    "ka_GE", "gu_IN", "hr_HR", "zu_ZA", "is_IS", "it_IT", "jv_ID", "kn_IN", "km_KH", "lo_LA",
    "lv_LV", "lt_LT", "hu_HU", "ml_IN", "mr_IN", "nl_NL", "ne_NP", "nb_NO", "pl_PL", "pt_BR",
    "pt_PT", "ro_RO", "si_LK", "sk_SK", "sl_SI", "su_ID", "sw_TZ", "sw_KE", "fi_FI", "sv_SE",
    "ta_IN", "ta_SG", "ta_LK", "ta_MY", "te_IN", "vi_VN", "tr_TR", "ur_PK", "ur_IN", "el_GR",
    "bg_BG", "ru_RU", "sr_RS", "uk_UA", "he_IL", "ar_IL", "ar_JO", "ar_AE", "ar_BH", "ar_DZ",
    "ar_SA", "ar_IQ", "ar_KW", "ar_MA", "ar_TN", "ar_OM", "ar_PS", "ar_QA", "ar_LB", "ar_EG",
    "fa_IR", "hi_IN", "th_TH", "ko_KR", "cmn_Hant_TW", "yue_Hant_HK", "ja_JP", "cmn_Hans_HK",
    "cmn_Hans_CN",
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const std::string_view> LanguageCodes() { return kLanguageCodes; }

bool IsKnownLanguageCode(std::string_view code) {
    // A linear, exact comparison: "en_us" or "en-US" is not found.
    return std::find(kLanguageCodes.begin(), kLanguageCodes.end(), code) != kLanguageCodes.end();
}

}  // namespace speech
