#!/usr/bin/env python3
"""Writes res/LanMenu.xml: one button per recognition language, named by its code and
tagged with its index, five to a row. Run again after changing the table."""
import os
import sys

LANGUAGES = [
    ("af_ZA", "Afrikaans"), ("am_ET", "Amharic"), ("hy_AM", "Armenian"), ("az_AZ", "Azerbaijani"),
    ("id_ID", "Indonesian"), ("ms_MY", "Malay"), ("bn_BD", "Bengali (Bangladesh)"),
    ("bn_IN", "Bengali (India)"), ("ca_ES", "Catalan"), ("cs_CZ", "Czech"), ("da_DK", "Danish"),
    ("de_DE", "German"), ("en_AU", "English (Australia)"), ("en_CA", "English (Canada)"),
    ("en_GH", "English (Ghana)"), ("en_GB", "English (UK)"), ("en_IN", "English (India)"),
    ("en_IE", "English (Ireland)"), ("en_KE", "English (Kenya)"), ("en_NZ", "English (New Zealand)"),
    ("en_NG", "English (Nigeria)"), ("en_PH", "English (Philippines)"),
    ("en_ZA", "English (South Africa)"), ("en_TZ", "English (Tanzania)"), ("en_US", "English (US)"),
    ("es_AR", "Spanish (Argentina)"), ("es_BO", "Spanish (Bolivia)"), ("es_CL", "Spanish (Chile)"),
    ("es_CO", "Spanish (Colombia)"), ("es_CR", "Spanish (Costa Rica)"), ("es_EC", "Spanish (Ecuador)"),
    ("es_SV", "Spanish (El Salvador)"), ("es_ES", "Spanish (Spain)"), ("es_US", "Spanish (US)"),
    ("es_GT", "Spanish (Guatemala)"), ("es_HN", "Spanish (Honduras)"), ("es_MX", "Spanish (Mexico)"),
    ("es_NI", "Spanish (Nicaragua)"), ("es_PA", "Spanish (Panama)"), ("es_PY", "Spanish (Paraguay)"),
    ("es_PE", "Spanish (Peru)"), ("es_PR", "Spanish (Puerto Rico)"),
    ("es_DO", "Spanish (Dominican Rep.)"), ("es_UY", "Spanish (Uruguay)"),
    ("es_VE", "Spanish (Venezuela)"), ("eu_ES", "Basque"), ("fil_PH", "Filipino"),
    ("fr_CA", "French (Canada)"), ("fr_FR", "French (France)"), ("gl_ES", "Galician"),
    ("ka_GE", "Georgian"), ("gu_IN", "Gujarati"), ("hr_HR", "Croatian"), ("zu_ZA", "Zulu"),
    ("is_IS", "Icelandic"), ("it_IT", "Italian"), ("jv_ID", "Javanese"), ("kn_IN", "Kannada"),
    ("km_KH", "Khmer"), ("lo_LA", "Lao"), ("lv_LV", "Latvian"), ("lt_LT", "Lithuanian"),
    ("hu_HU", "Hungarian"), ("ml_IN", "Malayalam"), ("mr_IN", "Marathi"), ("nl_NL", "Dutch"),
    ("ne_NP", "Nepali"), ("nb_NO", "Norwegian"), ("pl_PL", "Polish"), ("pt_BR", "Portuguese (Brazil)"),
    ("pt_PT", "Portuguese (Portugal)"), ("ro_RO", "Romanian"), ("si_LK", "Sinhala"), ("sk_SK", "Slovak"),
    ("sl_SI", "Slovenian"), ("su_ID", "Sundanese"), ("sw_TZ", "Swahili (Tanzania)"),
    ("sw_KE", "Swahili (Kenya)"), ("fi_FI", "Finnish"), ("sv_SE", "Swedish"), ("ta_IN", "Tamil (India)"),
    ("ta_SG", "Tamil (Singapore)"), ("ta_LK", "Tamil (Sri Lanka)"), ("ta_MY", "Tamil (Malaysia)"),
    ("te_IN", "Telugu"), ("vi_VN", "Vietnamese"), ("tr_TR", "Turkish"), ("ur_PK", "Urdu (Pakistan)"),
    ("ur_IN", "Urdu (India)"), ("el_GR", "Greek"), ("bg_BG", "Bulgarian"), ("ru_RU", "Russian"),
    ("sr_RS", "Serbian"), ("uk_UA", "Ukrainian"), ("he_IL", "Hebrew"), ("ar_IL", "Arabic (Israel)"),
    ("ar_JO", "Arabic (Jordan)"), ("ar_AE", "Arabic (UAE)"), ("ar_BH", "Arabic (Bahrain)"),
    ("ar_DZ", "Arabic (Algeria)"), ("ar_SA", "Arabic (Saudi Arabia)"), ("ar_IQ", "Arabic (Iraq)"),
    ("ar_KW", "Arabic (Kuwait)"), ("ar_MA", "Arabic (Morocco)"), ("ar_TN", "Arabic (Tunisia)"),
    ("ar_OM", "Arabic (Oman)"), ("ar_PS", "Arabic (Palestine)"), ("ar_QA", "Arabic (Qatar)"),
    ("ar_LB", "Arabic (Lebanon)"), ("ar_EG", "Arabic (Egypt)"), ("fa_IR", "Persian"), ("hi_IN", "Hindi"),
    ("th_TH", "Thai"), ("ko_KR", "Korean"), ("cmn_Hant_TW", "Chinese, Mandarin (Taiwan)"),
    ("yue_Hant_HK", "Chinese, Cantonese (Hong Kong)"), ("ja_JP", "Japanese"),
    ("cmn_Hans_HK", "Chinese, Mandarin (Hong Kong)"), ("cmn_Hans_CN", "Chinese, Mandarin (China)"),
]
assert len(LANGUAGES) == 119

PER_ROW = 5
out = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<!-- Written by app/tools/make_lan_menu.py: one button per language, named by its code',
       '     and tagged with its index. -->',
       '<Window size="900,640">',
       '  <VerticalLayout bkcolor="#FFF4F6FA" inset="10,8,10,8" childpadding="4">',
       '    <HorizontalLayout height="30">',
       '      <Text text="Recognition language:" width="170" textcolor="#FF333333"/>',
       '      <Text name="choiseLan" textcolor="#FF0000FF"/>',
       '      <Button name="close" text="Close" width="70"/>',
       '    </HorizontalLayout>']
for start in range(0, len(LANGUAGES), PER_ROW):
    out.append('    <HorizontalLayout height="26" childpadding="4">')
    for index in range(start, min(start + PER_ROW, len(LANGUAGES))):
        code, name = LANGUAGES[index]
        out.append(f'      <Button name="{code}" tag="{index}" text="{name}" width="170" '
                   f'normalimage="res\\Translate\\Smallbtn.png"/>')
    out.append('    </HorizontalLayout>')
out += ['  </VerticalLayout>', '</Window>', '']
target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "LanMenu.xml")
with open(sys.argv[1] if len(sys.argv) > 1 else target, "w", encoding="utf-8") as f:
    f.write("\n".join(out))
