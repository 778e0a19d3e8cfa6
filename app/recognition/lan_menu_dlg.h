#pragma once
// The recognition language menu: one button per language (named by its code, tagged with
// its index), the current one highlighted, and its name shown in "choiseLan".
#include "ui/window_impl_base.h"

namespace parlomo {

class LanguageOwner;

inline constexpr std::uint32_t kSelectedBkColor = 0xFF0000FF;
inline constexpr std::uint32_t kSelectedTextColor = 0xFFFFFFFF;
inline constexpr char16_t kUnselectedImage[] = u"res\\Translate\\Smallbtn.png";

class CLanMenuDlg : public ui::WindowImplBase {
public:
    explicit CLanMenuDlg(LanguageOwner& owner);

    std::u16string GetWindowClassName() const override { return u"ZoviroZovedovovu"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/LanMenu.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;

    ui::CControlUI* GetSelected() const { return selected_; }

private:
    void Select(ui::CControlUI* button);

    LanguageOwner& owner_;
    ui::CControlUI* selected_ = nullptr;
    int current_ = 0;
    int previous_ = 0;
};

}  // namespace parlomo
