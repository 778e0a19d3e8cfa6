#pragma once
// The program's menu, opened by a right click on the tray icon: the version and device id,
// and one item for each window of the program and for leaving it. It hides itself when it
// loses the focus and is shown again on the next right click.
//
// One click at a time: while a window opened from the menu runs, further clicks on the
// menu are ignored.
#include <memory>
#include <string>

#include "ui/window_impl_base.h"

namespace parlomo {

class CAutoRestart;
class CFeedbackDlg;
class UpdateChecker;
class WebRequests;
class CLanMenuDlg;
class CCustomDlg;
class CTranslateDlg;
class LanguageOwner;
class ProfileStore;

inline constexpr char16_t kMenuTipFormat[] = u"Ver:%s  DeviceID:%s";
inline constexpr char16_t kAutoStartOnText[] = u"Auto start     <i res\\Menu\\OpenStatus.png>";
inline constexpr char16_t kAutoStartOffText[] = u"Auto start     <i res\\Menu\\CloseStatus.png>";

class CMenuDlg : public ui::WindowImplBase {
public:
    // `dialog_parent` (the main window) is the parent of every window opened from here.
    // `web` sends the feedback and `updates` runs the update check the user asks for; the
    // items do nothing without them.
    CMenuDlg(ProfileStore& profile, LanguageOwner& languages, ui::WindowImplBase* dialog_parent,
             WebRequests* web = nullptr, UpdateChecker* updates = nullptr);
    ~CMenuDlg() override;

    std::u16string GetWindowClassName() const override { return u"Menu"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/Menu.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;
    bool HandleMessage(const ui::WindowMessage& msg) override;

    CLanMenuDlg* GetLanguageMenu() const { return lan_menu_.get(); }
    CTranslateDlg* GetTranslateWindow() const { return translate_.get(); }
    CCustomDlg* GetCustomWindow() const { return custom_.get(); }
    CAutoRestart* GetAutoRestartWindow() const { return auto_restart_window_.get(); }
    CFeedbackDlg* GetFeedbackWindow() const { return feedback_.get(); }

private:
    // Hides the menu, creates `dialog`'s window with the main window as parent and runs it
    // modally, centred.
    void RunDialog(ui::WindowImplBase& dialog);

    ProfileStore& profile_;
    LanguageOwner& languages_;
    ui::WindowImplBase* dialog_parent_;
    WebRequests* web_;
    UpdateChecker* updates_;
    bool click_guard_ = true;
    std::unique_ptr<CLanMenuDlg> lan_menu_;
    std::unique_ptr<CTranslateDlg> translate_;
    std::unique_ptr<CCustomDlg> custom_;
    // The log-on entry's operations, without a window; the window is a fresh object each time.
    std::unique_ptr<CAutoRestart> auto_start_;
    std::unique_ptr<CAutoRestart> auto_restart_window_;
    std::unique_ptr<CFeedbackDlg> feedback_;
};

// "Ver:<mainver>  DeviceID:<first six characters of the appkey, "000000" when none>".
std::u16string MenuTipText(const std::u16string& mainver, const std::u16string& appkey);

}  // namespace parlomo
