/*
 * The tray menu window. It shows the version and a short device id, and each item click opens a
 * settings dialog modally under the dialog parent, toggles the auto-start entry, starts a manual
 * update check or quits the event loop. Each dialog is made anew per click and kept in a member,
 * so the one it replaces is destroyed. The menu hides itself on losing focus and before any dialog
 * opens.
 */
#include "app/shell/menu_dlg.h"

#include "app/housekeeping/feedback_dlg.h"
#include "app/housekeeping/update_check.h"
#include "app/recognition/lan_menu_dlg.h"
#include "app/recognition/language_setting.h"
#include "app/recognition/language_table.h"
#include "app/startup/auto_restart.h"
#include "app/text/custom_dlg.h"
#include "app/text/translate_dlg.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "ui/quit_signals.h"

#include <glog/logging.h>

namespace parlomo {
namespace {

constexpr size_t kMainVerMax = 127;
constexpr size_t kDeviceIdLength = 6;

}  // namespace

// Example: mainver "1.2" and appkey "ABCDEFGH" give "Ver:1.2  DeviceID:ABCDEF". The version is cut
// to 127 characters, and an appkey shorter than six is kept whole because substr clamps.
std::u16string MenuTipText(const std::u16string& mainver, const std::u16string& appkey) {
    std::u16string device = appkey.empty() ? u"000000" : appkey.substr(0, kDeviceIdLength);
    return u"Ver:" + mainver.substr(0, kMainVerMax) + u"  DeviceID:" + device;
}

CMenuDlg::CMenuDlg(ProfileStore& profile, LanguageOwner& languages, ui::WindowImplBase* dialog_parent,
                   WebRequests* web, UpdateChecker* updates)
    : profile_(profile),
      languages_(languages),
      dialog_parent_(dialog_parent),
      web_(web),
      updates_(updates),
      auto_start_(std::make_unique<CAutoRestart>()) {}

CMenuDlg::~CMenuDlg() = default;

void CMenuDlg::InitWindow() {
    const std::string settings = SettingsPath();
    std::u16string mainver = profile_.GetString(settings, u"mainver", u"mainver", u"");
    std::u16string appkey = profile_.GetString(settings, u"appkey", u"appkey", u"");
    if (ui::CControlUI* tip = FindControl(u"tipText")) tip->SetText(MenuTipText(mainver, appkey));
    if (ui::CControlUI* auto_start = FindControl(u"AutoRestartBtn"))
        auto_start->SetText(auto_start_->IsAutoStartRegistered() ? kAutoStartOnText : kAutoStartOffText);
}

bool CMenuDlg::HandleMessage(const ui::WindowMessage& msg) {
    // Losing the focus hides the menu, so a click elsewhere closes it; the message still goes on
    // to the base handler.
    if (msg.message == ui::WM_KILLFOCUS) ShowWindow(false, false);
    return ui::WindowImplBase::HandleMessage(msg);
}

void CMenuDlg::OnClick(ui::TNotifyUI& msg) {
    // While one click is handled, including the loop of a modal dialog it opens, further clicks
    // are ignored. The guard is set back at the end, and no branch returns early.
    if (!click_guard_ || !msg.pSender) return;
    click_guard_ = false;
    const std::u16string name = msg.pSender->GetName();
    if (name == u"choiseBtn") {
        lan_menu_ = std::make_unique<CLanMenuDlg>(languages_);
        RunDialog(*lan_menu_);
    } else if (name == u"TranslateBtn") {
        // The translate dialog starts from the source language derived from the stored language
        // setting.
        int source = TranslateSourceOf(ReadLanguageSetting(profile_, SettingsPath()));
        translate_ = std::make_unique<CTranslateDlg>(profile_, source);
        RunDialog(*translate_);
    } else if (name == u"CustomBtn") {
        custom_ = std::make_unique<CCustomDlg>(profile_);
        RunDialog(*custom_);
    } else if (name == u"AutoRestartBtn") {
        // The result is not checked: the item shows what was asked for.
        if (auto_start_->IsAutoStartRegistered()) {
            msg.pSender->SetText(kAutoStartOffText);
            auto_start_->RemoveAutoStart();
        } else {
            msg.pSender->SetText(kAutoStartOnText);
            auto_start_->RegisterAutoStart();
        }
    } else if (name == u"AutoRestartBtn1") {
        // This window is a CAutoRestart object separate from auto_start_, which the toggle item
        // uses.
        auto_restart_window_ = std::make_unique<CAutoRestart>();
        RunDialog(*auto_restart_window_);
        // The window may have changed the entry: the item shows what it is now.
        if (ui::CControlUI* item = FindControl(u"AutoRestartBtn"))
            item->SetText(auto_start_->IsAutoStartRegistered() ? kAutoStartOnText : kAutoStartOffText);
    } else if (name == u"exitBtn") {
        ShowWindow(false, false);
        LOG(INFO) << "exit chosen from the menu";
        ui::QuitEventLoop(0);
    } else if (name == u"UpdateBtn") {
        ShowWindow(false, false);
        if (updates_) updates_->StartManual();
    } else if (name == u"FeedbackBtn") {
        // Without web requests the feedback item does nothing.
        if (web_) {
            feedback_ = std::make_unique<CFeedbackDlg>(profile_, *web_);
            RunDialog(*feedback_);
        }
    }
    click_guard_ = true;
}

void CMenuDlg::RunDialog(ui::WindowImplBase& dialog) {
    ShowWindow(false, false);
    // On failure the skin file and error are logged, and the menu stays hidden with no dialog
    // shown.
    if (!dialog.Create(dialog_parent_, u"", ui::UI_WNDSTYLE_DIALOG, 0)) {
        LOG(ERROR) << "cannot open " << Utf16ToUtf8(dialog.GetSkinFile()) << ": " << dialog.GetCreateError();
        return;
    }
    dialog.CenterWindow();
    // The dialog is made topmost without moving, resizing or activating it, and ShowModal then
    // blocks until it closes.
    dialog.SetWindowPos(ui::ZOrder::TopMost, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    dialog.ShowModal();
}

}  // namespace parlomo
