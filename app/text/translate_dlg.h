#pragma once
// The translation window: the source language follows the recognition language and is only
// shown; the target is chosen among the 28 translation languages. "close" stores both in
// custom.ini ([translate] source and target) unless they are the same language.
#include <string>

#include "ui/window_impl_base.h"

namespace parlomo {

class ProfileStore;

inline constexpr char16_t kSameLanguageMessage[] =
    u"Unable to translate, language can not be the same, save failure";
// Where the arrow under the two selector buttons moves (left edges).
inline constexpr int kSourceArrowLeft = 260;
inline constexpr int kTargetArrowLeft = 707;

class CTranslateDlg : public ui::WindowImplBase {
public:
    // `source`: the translation index of the recognition language (29, none, shows English).
    CTranslateDlg(ProfileStore& profile, int source);

    std::u16string GetWindowClassName() const override { return u"Translate"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/Translate.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;

    int source() const { return source_; }
    int target() const { return target_; }

private:
    // Un-highlights the previous source and target buttons, highlights the current ones and
    // names them on the two selector buttons.
    void Refresh();
    void ShowTab(bool source_tab);

    ProfileStore& profile_;
    int source_ = 0;
    int target_ = 0;
    int previous_source_ = 0;
    int previous_target_ = 0;
};

}  // namespace parlomo
