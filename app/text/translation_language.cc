/*
 * Holds the 28 translation languages in a fixed table whose position is the index used by the
 * window and stored in the settings. The three functions read the table by index or by target
 * button name.
 */
#include "app/text/translation_language.h"

namespace parlomo {
namespace {

constexpr TranslationLanguage kLanguages[kTranslationLanguageCount] = {
    {u"en", u"English", u"SecondEnglish"},
    {u"zh", u"Chinese", u"SecondChinese"},
    {u"yue", u"Cantonese", u"SecondYue"},
    {u"jp", u"Japanese", u"SecondJapanese"},
    {u"fra", u"French", u"SecondFrench"},
    {u"wyw", u"Classical Chinese", u"SecondWyw"},
    {u"kor", u"Korean", u"SecondKor"},
    {u"spa", u"Spanish", u"SecondSpa"},
    {u"th", u"Thai", u"SecondTh"},
    {u"ara", u"Arabic", u"SecondAra"},
    {u"ru", u"Russian", u"SecondRu"},
    {u"pt", u"Portuguese", u"SecondPt"},
    {u"de", u"German", u"SecondDe"},
    {u"it", u"Italian", u"SecondIt"},
    {u"el", u"Greek", u"SecondEl"},
    {u"nl", u"Dutch", u"SecondNl"},
    {u"pl", u"Polish", u"SecondPl"},
    {u"bul", u"Bulgarian", u"SecondBul"},
    {u"est", u"Estonia", u"SecondEst"},
    {u"dan", u"Danish", u"SecondDan"},
    {u"fin", u"Finnish", u"SecondFin"},
    {u"cs", u"Czech", u"SecondCs"},
    {u"rom", u"Romania", u"SecondRom"},
    {u"slo", u"Slovenia", u"SecondSlo"},
    {u"swe", u"Swedish", u"SecondSwe"},
    {u"hu", u"Hungarian", u"SecondHu"},
    {u"cht", u"traditional Chinese", u"SecondCht"},
    {u"vie", u"Vietnamese", u"SecondVie"},
};

}  // namespace

// The bounds are checked both ways, so -1 and 28 give null.
const TranslationLanguage* TranslationLanguageAt(int index) {
    if (index < 0 || index >= kTranslationLanguageCount) return nullptr;
    return &kLanguages[index];
}

// Outside the table the code falls back to "zh", so a request always carries a language code.
std::u16string_view TranslationCode(int index) {
    const TranslationLanguage* language = TranslationLanguageAt(index);
    return language ? language->code : u"zh";
}

// A linear search over the target buttons only; a source button name such as "FirstEnglish" gives
// -1.
int TranslationIndexOfTargetButton(std::u16string_view button) {
    for (int i = 0; i < kTranslationLanguageCount; ++i)
        if (kLanguages[i].target_button == button) return i;
    return -1;
}

}  // namespace parlomo
